#pragma once

#include "platform/Clock.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

inline std::ostream &operator<<(std::ostream &out, const QString &text) { return out << text.toStdString(); }

// A real store in a temporary folder with screenshot projects of chosen ages.
struct StudioFixture : ::testing::Test {
    TempFolder folder;
    ObjectStore store;

    void SetUp() override {
        auto error = store.open(folder.path(QStringLiteral("Tolvaren.sqlite")));
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    static QDateTime clockAt(int minutes) { return Clock::system().now().addSecs(60 * minutes); }

    static QImage solidImage(QColor colour, QSize size = {60, 130}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // A stored project last edited `minutesAgo` minutes ago.
    ScreenshotProject addProject(const QString &name, int minutesAgo, bool withScreenshot = false) {
        auto project = ScreenshotProject::create(name);
        project.createdAt = project.updatedAt = clockAt(-minutesAgo);
        if (withScreenshot) {
            EXPECT_TRUE(project.setScreenshotImage(solidImage(Qt::red)));
        }
        EXPECT_FALSE(store.insert(project));
        return project;
    }

    // An image too large to stay in the data file: it goes to the folder of images beside it.
    static QImage noise(QSize size = {1024, 1024}) {
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
        return image;
    }

    // The store's data file copied alone into `elsewhere` and opened as `moved`, as on a
    // computer the folder of images wasn't copied to. The test's own store is closed.
    void openCopiedAlone(const TempFolder &elsewhere, ObjectStore &moved) {
        store.close();
        const QString copy = elsewhere.path(QStringLiteral("Tolvaren.sqlite"));
        ASSERT_TRUE(QFile::copy(folder.path(QStringLiteral("Tolvaren.sqlite")), copy));
        auto error = moved.open(copy);
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    ScreenshotLocaleEntry addEntry(const ScreenshotProject &project, const QString &code, const QString &headline = {}) {
        auto entry = ScreenshotLocaleEntry::create(code);
        entry.headline = headline;
        entry.project = project.id;
        EXPECT_FALSE(store.insert(entry));
        return entry;
    }
};

#pragma once

#include "platform/Clock.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QImage>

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

    ScreenshotLocaleEntry addEntry(const ScreenshotProject &project, const QString &code, const QString &headline = {}) {
        auto entry = ScreenshotLocaleEntry::create(code);
        entry.headline = headline;
        entry.project = project.id;
        EXPECT_FALSE(store.insert(entry));
        return entry;
    }
};

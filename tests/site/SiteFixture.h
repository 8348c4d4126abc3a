/*
 * Gives each test its own temporary folder, a clock that stands still and a builder already
 * holding a project. A test fills in the builder's public fields, runs build() or built(), and
 * then looks at the result through read(), exists() and files(), which all work below site().
 * build() hands an error back as a value for tests that expect one, while built() records it as a
 * test failure.
 */
#pragma once

#include "site/SiteBuilder.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <variant>

// A site builder with a fixed clock, the folder to build into and helpers
// to read what a build wrote.
struct SiteFixture : ::testing::Test {
    TempFolder temp;
    // The builder holds a pointer to this clock. It is declared before the builder and so is
    // destroyed after it.
    FixedClock clock{QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), QTimeZone::utc())};
    SiteBuilder builder;

    SiteFixture() {
        builder.project = SiteProject::create(QStringLiteral("Focus Timer Site"));
        builder.clock = &clock;
    }

    // Only names the path. The folder is not created here, so a test starts without one unless it
    // makes it.
    QString site() const { return temp.path(QStringLiteral("site")); }

    // The address the build returns, or its error.
    std::variant<QUrl, SiteBuildError> build(bool refine = false, const QString &folder = {}) {
        const auto target = folder.isEmpty() ? site() : folder;
        try {
            // Runs the event loop until the coroutine ends; an exception thrown inside it comes
            // out here and is turned into a value.
            return QCoro::waitFor(builder.build(target, refine));
        } catch (const SiteBuildError &error) {
            return error;
        }
    }
    QUrl built(bool refine = false) {
        auto result = build(refine);
        // ADD_FAILURE does not stop the test: the caller goes on with an empty address.
        if (auto *error = std::get_if<SiteBuildError>(&result)) ADD_FAILURE() << error->description().toStdString();
        return std::holds_alternative<QUrl>(result) ? std::get<QUrl>(result) : QUrl();
    }

    QString read(const QString &relative) const {
        QFile file(site() + u'/' + relative);
        // A file that can't be opened reads as empty text, so a check that some text is absent
        // also passes when the file is missing.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(site() + u'/' + relative); }

    // Every file below the site folder, relative to it.
    static QSet<QString> filesBelow(const QString &root) {
        QSet<QString> files;
        // Hidden files are included so that dot files count in exact comparisons. Folders are not
        // listed, so an empty one goes unnoticed.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files.insert(QDir(root).relativeFilePath(it.next()));
        return files;
    }
    QSet<QString> files() const { return filesBelow(site()); }

    static QImage image(QSize size, QColor color = Qt::red) {
        // A new QImage has undefined pixels until it is filled.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }
    static MetadataDraft draft(const QString &appName = QStringLiteral("Focus Timer")) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft"));
        draft.appName = appName;
        draft.subtitle = QStringLiteral("Deep work, gently");
        draft.appDescription = QStringLiteral("Stay on task.\n\n- Timers\n- Stats");
        draft.keywords = QStringLiteral("focus,timer");
        draft.whatsNew = QStringLiteral("Bug fixes.");
        return draft;
    }
    static LocaleMetadata locale(const QString &code, const QString &appName = {}) {
        auto locale = LocaleMetadata::create(code);
        locale.appName = appName;
        return locale;
    }
};

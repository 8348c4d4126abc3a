#pragma once

#include "connect/UnansweredWrite.h"
#include "listing/SyncTestSupport.h"

#include <QString>

// What the upload tests share: the app "Focus" with its version 1.1 and
// localizations, and how the writes to its en-US APP_IPHONE_67 set are named,
// as the lines, questions and quit box say them.
namespace UploadNames {

// GET /v1/apps with Focus, its version v1 (1.1) and that version's localizations ("loc-en" en-US first).
inline void serveFocus(FakeServer &asc, const QList<QPair<QString, QJsonObject>> &localizations) {
    using namespace SyncTest;
    asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {app(QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("com.example.focus"))}));
    asc.on("GET", "/v1/apps/app1/appStoreVersions",
           list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("v1"), QStringLiteral("1.1"), QStringLiteral("PREPARE_FOR_SUBMISSION"))}));
    asc.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations", list(QStringLiteral("appStoreVersionLocalizations"), localizations));
}

inline const QString theSet = QStringLiteral("the APP_IPHONE_67 set of en-US in Focus");
inline const QString file4821 = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
inline QString uploadedTo(const QString &file) { return file + QStringLiteral(" uploaded to ") + theSet; }
inline QString commitOf(const QString &file) { return QStringLiteral("commit ") + file + QStringLiteral(" to ") + theSet; }
inline QString reserveOf(const QString &file) { return QStringLiteral("reserve ") + file + QStringLiteral(" in ") + theSet; }
inline UnansweredWrite::Question commitQuestion(const QString &file) {
    return UnansweredWrite::resendQuestion(commitOf(file), UnansweredWrite::Repeat::changesNothing);
}

}   // namespace UploadNames

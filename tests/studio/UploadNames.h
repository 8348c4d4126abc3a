#pragma once

#include "connect/UnansweredWrite.h"

#include <QString>

// How the upload tests' writes are named: the app "Focus", its en-US localization
// and the APP_IPHONE_67 set there, as the lines, questions and quit box say them.
namespace UploadNames {

inline const QString theSet = QStringLiteral("the APP_IPHONE_67 set of en-US in Focus");
inline const QString file4821 = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
inline QString uploadedTo(const QString &file) { return file + QStringLiteral(" uploaded to ") + theSet; }
inline QString commitOf(const QString &file) { return QStringLiteral("commit ") + file + QStringLiteral(" to ") + theSet; }
inline QString reserveOf(const QString &file) { return QStringLiteral("reserve ") + file + QStringLiteral(" in ") + theSet; }
inline UnansweredWrite::Question commitQuestion(const QString &file) {
    return UnansweredWrite::resendQuestion(commitOf(file), UnansweredWrite::Repeat::changesNothing);
}

}   // namespace UploadNames

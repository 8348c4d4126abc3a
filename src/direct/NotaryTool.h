#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the notarization screen knows about the notary tool and the stapler:
// their argument lists, how their output reads, the command shown for copying
// and the script handed to a terminal. Pure functions.
namespace NotaryTool {

inline constexpr auto defaultXcrunPath = "/usr/bin/xcrun";

// notarytool submit <archive> --key <key file> --key-id <id> --issuer <issuer> --wait
QStringList submitArguments(const QString &archivePath, const QString &keyPath, const QString &keyID,
                            const QString &issuerID);
QStringList stapleArguments(const QString &archivePath);

// The submission identifier: the rest of the first line that begins with "id:"
// (any letter case, after leading blanks); nothing when there is none.
std::optional<QString> parseSubmissionID(const QString &output);
// "Accepted", "Invalid", "Rejected", "In Progress" or "Unknown": read from the
// "status:" line after "Processing complete" (the last "status:" line when the
// tool printed no such marker), never from a "Current status:" progress line.
QString parseStatus(const QString &output);

// The manual command for the picked archive (placeholders for what is missing),
// safe to paste into a shell: no value can end its word or run anything.
QString commandPreview(const std::optional<QString> &archivePath, const QString &keyID, const QString &issuerID);

// The value as one shell word: single-quoted, its own single quotes escaped.
QString shellQuoted(const QString &value);
// The value as it is when it is a plain word (letters, digits, _ . / : @ % + = , -), else shellQuoted.
QString shellWord(const QString &value);
// The script a terminal runs: submit, then staple. It removes the key copy
// however it ends (done, a failed step, the window closed) and says so. Every
// value is quoted; the key is referenced by its file, never written into the script.
QString terminalScript(const QString &archivePath, const QString &keyCopyPath, const QString &keyID,
                       const QString &issuerID);

// The stored status of an in-app run stopped before the tool ended (its account went).
inline const QString stoppedStatus = QStringLiteral("Stopped");

// How a stored status looks in the history.
enum class StatusTone { accepted, pending, failed, unknown };
StatusTone statusTone(const QString &status);
QString statusSymbol(const QString &status);

// A history row's short identifier: its first 8 characters and "…".
QString shortSubmissionID(const QString &submissionID);

}

/*
 * Builds the argument lists and shell text for submitting and stapling an archive, and reads the
 * tool's printed output back into an identifier and a status word. Output passes through
 * nonEmptyLines and trimmedBlanks before a prefix is tested, and statusWord reduces the value to a
 * fixed set of words that statusTone and statusSymbol later turn into a look. Quoting belongs only
 * to the text meant for a shell; the argument lists carry values as they are. No state is kept
 * between calls.
 */
#include "direct/NotaryTool.h"

#include <QRegularExpression>

namespace {

// The CR LF pair stands first in the pattern so it counts as one break. Empty lines vanish, but a
// line of blanks alone stays, so callers still trim.
QStringList nonEmptyLines(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

// Strips spaces and tabs only, from both ends; a line of blanks alone gives an empty string
// because the second loop stops at start.
QString trimmedBlanks(QStringView line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t')) ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t')) --end;
    return line.mid(start, end - start).toString();
}

// Matches by prefix, so trailing text does no harm: "Accepted (done)" still gives "Accepted". An
// empty or unfamiliar value becomes "Unknown".
QString statusWord(const QString &value) {
    const QString lower = value.toLower();
    if (lower.startsWith(u"accepted")) return QStringLiteral("Accepted");
    if (lower.startsWith(u"invalid")) return QStringLiteral("Invalid");
    if (lower.startsWith(u"rejected")) return QStringLiteral("Rejected");
    if (lower.startsWith(u"in progress")) return QStringLiteral("In Progress");
    return QStringLiteral("Unknown");
}

}

namespace NotaryTool {

// Each value is a list element of its own, so a path with spaces needs no quotes here; adding them
// would make them part of the path.
QStringList submitArguments(const QString &archivePath, const QString &keyPath, const QString &keyID,
                            const QString &issuerID) {
    return {QStringLiteral("notarytool"), QStringLiteral("submit"), archivePath,
            QStringLiteral("--key"),      keyPath,                  QStringLiteral("--key-id"),
            keyID,                        QStringLiteral("--issuer"), issuerID,
            QStringLiteral("--wait")};
}

QStringList stapleArguments(const QString &archivePath) {
    return {QStringLiteral("stapler"), QStringLiteral("staple"), archivePath};
}

// "  ID: 12ab" is trimmed to "ID: 12ab", passes the three-character test and gives "12ab". A bare
// "id:" gives an empty string, which differs from no result.
std::optional<QString> parseSubmissionID(const QString &output) {
    for (const auto &line : nonEmptyLines(output)) {
        const QString trimmed = trimmedBlanks(line);
        if (trimmed.left(3).toLower() == u"id:") return trimmedBlanks(QStringView(trimmed).mid(3));
    }
    return std::nullopt;
}

QString parseStatus(const QString &output) {
    const QStringList lines = nonEmptyLines(output);
    // Zero means no marker was found. A marker on the very first line gives 1, so the two cases
    // can't be confused.
    qsizetype from = 0;
    // Searched from the end, so the last marker counts when the output holds several.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(u"Processing complete", Qt::CaseInsensitive)) {
            from = i + 1;
            break;
        }
    }
    std::optional<QString> found;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString trimmed = trimmedBlanks(lines[i]);
        // The prefix test drops "Current status: In Progress", since that line begins with another
        // word.
        if (!trimmed.left(7).toLower().startsWith(u"status:")) continue;
        found = statusWord(trimmedBlanks(QStringView(trimmed).mid(7)));
        // With a marker at index 1, reading starts at 2 and the first match ends it. Without one
        // the loop runs on, each match replacing the one before, so the last wins. A marker with
        // no status line after it leaves "Unknown".
        if (from > 0) break;   // the first status line of the final block
    }
    return found.value_or(QStringLiteral("Unknown"));
}

QString commandPreview(const std::optional<QString> &archivePath, const QString &keyID, const QString &issuerID) {
    // Pasted into a shell, every value stays one word: the path is always quoted,
    // the identifiers whenever they hold more than plain characters.
    const QString path = shellQuoted(archivePath.value_or(QStringLiteral("/path/to/your-app.zip")));
    const QString key = keyID.isEmpty() ? QStringLiteral("<key-id>") : shellWord(keyID);
    const QString issuer = issuerID.isEmpty() ? QStringLiteral("<issuer-id>") : shellWord(issuerID);
    return QStringList{
        QStringLiteral("xcrun notarytool submit %1 \\").arg(path),
        QStringLiteral("  --key /tmp/kelvanter-key.p8 \\"),
        QStringLiteral("  --key-id %1 \\").arg(key),
        QStringLiteral("  --issuer %1 \\").arg(issuer),
        QStringLiteral("  --wait"),
        QString(),
        QStringLiteral("xcrun stapler staple %1").arg(path),
    }.join(u'\n');
}

QString shellQuoted(const QString &value) {
    QString quoted = value;
    // Single quotes can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'. An empty value becomes ''.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString shellWord(const QString &value) {
    // The plus sign asks for at least one character, so an empty value is quoted as '' and still
    // holds its place as an argument.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+=,-]+$"));
    return plain.match(value).hasMatch() ? value : shellQuoted(value);
}

QString terminalScript(const QString &archivePath, const QString &keyCopyPath, const QString &keyID,
                       const QString &issuerID) {
    const QString archive = shellQuoted(archivePath);
    // Quotes the whole message, so a dollar sign or backquote in a path is printed and not
    // expanded by the shell.
    const auto echo = [](const QString &text) { return QStringLiteral("echo ") + shellQuoted(text); };
    // Under "set -e" a failed submit ends the script before stapling, while the "||" keeps a
    // failed staple from doing so. The signal traps turn HUP, INT and TERM into an exit (128 plus
    // the signal number, as 130 for INT), which fires the EXIT trap that removes the key copy. The
    // staple line fills both places in one arg() call, so a "%2" inside the path is left alone.
    return QStringList{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("set -e"),
        // The key copy goes however the script ends: done, a failed step, or the window closed.
        QStringLiteral("key_copy=") + shellQuoted(keyCopyPath),
        QStringLiteral("remove_key_copy() { rm -f -- \"$key_copy\" && echo \"Removed the temporary key file $key_copy\"; }"),
        QStringLiteral("trap remove_key_copy EXIT"),
        QStringLiteral("trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM"),
        echo(QStringLiteral("=== Tolvaren notarization ===")),
        echo(QStringLiteral("File:  ") + archivePath),
        echo(QStringLiteral("Key:   ") + keyCopyPath),
        QStringLiteral("echo"),
        QStringLiteral("xcrun notarytool submit %1 \\").arg(archive),
        QStringLiteral("  --key \"$key_copy\" \\"),
        QStringLiteral("  --key-id %1 \\").arg(shellQuoted(keyID)),
        QStringLiteral("  --issuer %1 \\").arg(shellQuoted(issuerID)),
        QStringLiteral("  --wait"),
        QStringLiteral("echo"),
        echo(QStringLiteral("=== Stapling ===")),
        QStringLiteral("xcrun stapler staple %1 || %2")
            .arg(archive, echo(QStringLiteral("Staple step skipped (only valid after Accepted status)."))),
        QStringLiteral("echo"),
    }.join(u'\n');
}

// Compares the whole word, unlike statusWord, so "Accepted (done)" would be unknown here.
// "Stopped" also falls through to unknown.
StatusTone statusTone(const QString &status) {
    const QString lower = status.toLower();
    if (lower == u"accepted") return StatusTone::accepted;
    if (lower == u"in progress" || lower == u"pending") return StatusTone::pending;
    if (lower == u"invalid" || lower == u"rejected") return StatusTone::failed;
    return StatusTone::unknown;
}

QString statusSymbol(const QString &status) {
    switch (statusTone(status)) {
    case StatusTone::accepted: return QStringLiteral("checkmark.seal.fill");
    case StatusTone::pending: return QStringLiteral("hourglass");
    case StatusTone::failed: return QStringLiteral("xmark.octagon.fill");
    case StatusTone::unknown: break;
    }
    return QStringLiteral("questionmark.circle");
}

// An identifier of eight characters or fewer is kept whole and still gets the ellipsis.
QString shortSubmissionID(const QString &submissionID) { return submissionID.left(8) + u'…'; }

}

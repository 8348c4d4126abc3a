/*
 * Builds the errors a request to App Store Connect can end in and the text shown for each. A
 * static factory picks the Kind and sets the flags; for an HTTP answer, errorsSaid first pulls
 * codes and short lines out of the JSON body. description() turns those fields into the message,
 * and m_what holds a UTF-8 copy of it. That copy is made in the constructor, so a factory that
 * later changes a field description() reads must build m_what again.
 */
#include "connect/ASCError.h"

#include "platform/Http.h"
#include "platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The reason phrases of the statuses a web service answers with.
QString reasonPhrase(int status) {
    // Searched from the top, and a status that isn't listed gives an empty string. answerText then
    // leaves out the parentheses: 404 reads "HTTP 404 (Not Found)", 418 just "HTTP 418".
    static const std::pair<int, const char *> phrases[] = {
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {421, "Misdirected Request"}, {422, "Unprocessable Content"}, {423, "Locked"}, {424, "Failed Dependency"},
        {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"}, {511, "Network Authentication Required"},
    };
    for (const auto &[code, phrase] : phrases)
        if (code == status) return QString::fromLatin1(phrase);
    return {};
}

constexpr int shownErrors = 3;              // error objects whose title and detail are shown
constexpr int fieldLength = 300;            // characters of one title or detail
constexpr qsizetype errorDocument = 256 << 10;   // bytes: a larger body is no error document worth reading

// A member of an error object as one plain line: terminal escape sequences
// go whole, control characters and runs of white space become one space,
// direction and other format marks go, and a long text is cut.
QString plainLine(const QJsonValue &value) {
    QString text;
    // Escape sequences have to go before the loop. Once the escape character had become a space,
    // the rest of a sequence, such as "[31m", would stay behind as ordinary text.
    for (const QChar c : TextUnits::withoutTerminalEscapes(value.toString())) {
        if (c.category() == QChar::Other_Format) continue;
        text += (c.isSpace() || c.category() == QChar::Other_Control) ? QChar(u' ') : c;
    }
    text = text.simplified();
    // The cut keeps 299 characters and adds the ellipsis, so the result never exceeds fieldLength.
    if (text.size() > fieldLength) text = text.left(fieldLength - 1).trimmed() + QChar(0x2026);
    return text;
}

// A code as App Store Connect writes them ("ENTITY_ERROR.ATTRIBUTE.INVALID"); anything else is no code.
QString plainCode(const QJsonValue &value) {
    // toString() gives an empty string for a JSON value that isn't a string, so a numeric code
    // counts as none.
    const QString code = value.toString().trimmed();
    const bool plain = !code.isEmpty() && code.size() <= 80 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        // The limit of 0x80 is needed because isLetterOrNumber also accepts letters of other
        // scripts. One unfit character, such as a space inside, rejects the whole code; nothing is
        // repaired.
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-');
    });
    return plain ? code : QString();
}

// Lets a title and a detail be joined into running text. The ellipsis counts as an ending, so a
// text that plainLine cut doesn't get a full stop after it.
QString sentence(const QString &text) {
    if (text.isEmpty() || text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?') || text.endsWith(QChar(0x2026))) return text;
    return text + u'.';
}

struct ErrorsSaid {
    QStringList codes;   // distinct, in order
    QStringList lines;   // one per error object with a title or a detail
};

// What the JSON:API errors of an answer say ({"errors":[{"code","title","detail"},…]}); nothing for another body.
ErrorsSaid errorsSaid(const QByteArray &body) {
    ErrorsSaid said;
    if (body.size() > errorDocument) return said;
    // Each step tolerates a wrong shape: a body that isn't JSON, has no `errors`, or has something
    // other than an array there ends as an empty array, and the loop doesn't run.
    const QJsonArray errors = QJsonDocument::fromJson(body).object().value(QStringLiteral("errors")).toArray();
    int withText = 0;
    for (const QJsonValue &entry : errors) {
        const QJsonObject error = entry.toObject();
        // Codes are taken before the check for text, so an error object with only a code still
        // adds it. The cap on shown lines doesn't apply to codes.
        if (const QString code = plainCode(error.value(QStringLiteral("code"))); !code.isEmpty() && !said.codes.contains(code))
            said.codes.append(code);
        const QString title = plainLine(error.value(QStringLiteral("title")));
        const QString detail = plainLine(error.value(QStringLiteral("detail")));
        if (title.isEmpty() && detail.isEmpty()) continue;
        ++withText;
        // Avoids saying the same thing twice. Title "Invalid name" with detail "Invalid name for
        // this locale" gives only the detail; with detail "It is in use" it gives "Invalid name.
        // It is in use."
        QString line = detail.isEmpty() || detail == title ? sentence(title)
                       : title.isEmpty() || detail.startsWith(title) ? sentence(detail)
                                                                    : sentence(title) + u' ' + sentence(detail);
        if (said.lines.size() < shownErrors && !said.lines.contains(line)) said.lines.append(std::move(line));
    }
    // Five errors with different texts give three lines and then "And 2 more.", so the list holds
    // at most four entries.
    if (withText > shownErrors) said.lines.append(QStringLiteral("And %1 more.").arg(withText - shownErrors));
    return said;
}

}

// Members are initialised in the order the class declares them, not the order written here.
// description() runs for m_what, so m_what must be declared after every member that description()
// reads.
ASCError::ASCError(Kind kind, int status, QString text, bool timedOut)
    : m_kind(kind), m_status(status), m_text(std::move(text)), m_timedOut(timedOut), m_what(description().toUtf8()) {}

// The excerpt goes into m_text, which description() doesn't show for Kind::http; the message comes
// from status, codes and lines. m_what is built again because the constructor ran before the codes
// and lines were set.
ASCError ASCError::http(int status, QString excerpt, QStringList codes, QStringList lines) {
    ASCError error(Kind::http, status, std::move(excerpt));
    error.m_codes = std::move(codes);
    error.m_lines = std::move(lines);
    error.m_what = error.description().toUtf8();
    return error;
}

ASCError ASCError::answered(int status, const QByteArray &body) {
    ErrorsSaid said = errorsSaid(body);
    return http(status, body.isEmpty() ? QString() : Http::bodyExcerpt(body, 400), std::move(said.codes), std::move(said.lines));
}
// For a write whose answer leaves open whether it took effect. Without the new m_what, the copy
// would lack the clause that says so.
ASCError ASCError::answeredUnknown(int status, const QByteArray &body) {
    ASCError error = answered(status, body);
    error.m_outcomeUnknown = true;
    error.m_what = error.description().toUtf8();
    return error;
}
// The note becomes the one line under the status sentence. An empty note gives an empty list,
// since a list with an empty string would add a blank line.
ASCError ASCError::http(int status, QString note) { return http(status, {}, {}, note.isEmpty() ? QStringList() : QStringList{note}); }
// An empty `until` is allowed: description() then falls back to its general text for a 429.
ASCError ASCError::rateLimited(QString until) {
    ASCError error(Kind::http, 429, {});
    error.m_askedWait = std::move(until);
    error.m_what = error.description().toUtf8();
    return error;
}
// Has the same kind, status and message as rateLimited; only the flag tells that this request was
// held back and not refused by the server. description() doesn't read the flag, so m_what stays
// valid.
ASCError ASCError::stillWaiting(QString until) {
    ASCError error = rateLimited(std::move(until));
    error.m_refusedBeforeSending = true;
    return error;
}
QString ASCError::waitAskedText(const QString &until) {
    return QStringLiteral("App Store Connect asked Tolvaren to wait until %1.").arg(until);
}
QString ASCError::waitOverText(const QString &until) {
    return QStringLiteral("App Store Connect asked Tolvaren to wait until %1; that wait is over.").arg(until);
}
ASCError ASCError::missingCredentials() { return ASCError(Kind::missingCredentials, 0, {}); }
ASCError ASCError::missingVendorNumber() { return ASCError(Kind::missingVendorNumber, 0, {}); }
ASCError ASCError::invalidKey() { return ASCError(Kind::invalidKey, 0, {}); }
ASCError ASCError::parseFailed(QString detail) { return ASCError(Kind::parseFailed, 0, std::move(detail)); }
ASCError ASCError::transport(QString detail, bool timedOut) { return ASCError(Kind::transport, 0, std::move(detail), timedOut); }
// Counterpart of notSent: both are transport errors, but here the change may have been made, while
// there it certainly didn't leave. The flag picks the message, so choosing the wrong factory tells
// the user the wrong thing about their data.
ASCError ASCError::unanswered(QString detail, bool timedOut) {
    ASCError error(Kind::transport, 0, std::move(detail), timedOut);
    error.m_outcomeUnknown = true;
    error.m_what = error.description().toUtf8();
    return error;
}
ASCError ASCError::notSent(QString detail, bool timedOut) {
    ASCError error(Kind::transport, 0, std::move(detail), timedOut);
    error.m_notSent = true;
    error.m_what = error.description().toUtf8();
    return error;
}
ASCError ASCError::invalidRequest(QString detail) { return ASCError(Kind::invalidRequest, 0, std::move(detail)); }
ASCError ASCError::tooLarge(QString detail) { return ASCError(Kind::tooLarge, 0, std::move(detail)); }
ASCError ASCError::cancelled() { return ASCError(Kind::cancelled, 0, {}); }
// Shares Kind::cancelled, so code that checks the kind treats it like any cancelled request; only
// the text differs.
ASCError ASCError::accountReplaced() {
    return ASCError(Kind::cancelled, 0, QStringLiteral("The App Store Connect credentials were replaced or removed, so the request wasn't sent."));
}
// Puts the pull's own code in the status field, so the number is not an HTTP status. domain()
// returns "ASCPull" for this kind to mark the difference.
ASCError ASCError::pull(int code, QString message) { return ASCError(Kind::pull, code, std::move(message)); }

// Adds each part only if it is there. A 503 to a write with unknown outcome and no readable errors
// gives "App Store Connect answered HTTP 503 (Service Unavailable), so it isn't known whether the
// change was made."
QString ASCError::answerText() const {
    QString text = QStringLiteral("App Store Connect answered HTTP %1").arg(m_status);
    if (const QString reason = reasonPhrase(m_status); !reason.isEmpty()) text += QStringLiteral(" (%1)").arg(reason);
    if (!m_codes.isEmpty())
        text += (m_codes.size() == 1 ? QStringLiteral(" with the code ") : QStringLiteral(" with the codes ")) + m_codes.join(QStringLiteral(", "));
    // A write a 5xx answered may have been made all the same.
    if (m_outcomeUnknown) text += QStringLiteral(", so it isn't known whether the change was made");
    text += u'.';
    for (const QString &line : m_lines) text += u'\n' + line;
    return text;
}

QString ASCError::domain() const { return m_kind == Kind::pull ? QStringLiteral("ASCPull") : QString(); }

QString ASCError::description() const {
    switch (m_kind) {
    case Kind::http:
        // Both 429 cases come before answerText, so codes and lines from a 429 body aren't shown.
        // The version with a time must be tested first, as the next condition matches every 429.
        if (m_status == 429 && !m_askedWait.isEmpty()) return waitAskedText(m_askedWait);
        if (m_status == 429)
            return QStringLiteral("App Store Connect is receiving too many requests from this account (HTTP 429) and still refused after "
                                  "waiting. Try again in a few minutes.");
        return answerText();
    case Kind::missingCredentials:
        return QStringLiteral("Add your Issuer ID, Key ID and .p8 private key in Settings first.");
    case Kind::missingVendorNumber:
        return QStringLiteral("Add your Vendor Number in Settings to fetch sales reports.");
    case Kind::invalidKey:
        return QStringLiteral("Couldn't parse the private key. Make sure you pasted the full .p8 file contents including BEGIN/END lines.");
    case Kind::parseFailed: {
        const QString base = QStringLiteral("Couldn't parse the App Store Connect response.");
        return m_text.isEmpty() ? base : base + QLatin1Char('\n') + m_text;
    }
    case Kind::transport:
        // The tests run from specific to general, and each flag is checked together with the
        // timeout first. A timeout message leaves out m_text; the other transport messages add it
        // on a new line when there is any.
        if (m_outcomeUnknown && m_timedOut)
            return QStringLiteral("App Store Connect didn't answer in time, so it isn't known whether the change was made.");
        if (m_outcomeUnknown) {
            const QString base = QStringLiteral("App Store Connect didn't answer, so it isn't known whether the change was made.");
            return m_text.isEmpty() ? base : base + u'\n' + m_text;
        }
        // A write that never left: "didn't answer" alone would read as a change that may have been made.
        if (m_notSent && m_timedOut) return QStringLiteral("Couldn't reach App Store Connect in time, so the change wasn't sent.");
        if (m_notSent) {
            const QString base = QStringLiteral("Couldn't reach App Store Connect, so the change wasn't sent.");
            return m_text.isEmpty() ? base : base + u'\n' + m_text;
        }
        if (m_timedOut) return QStringLiteral("App Store Connect didn't answer in time.");
        return m_text.isEmpty() ? QStringLiteral("Couldn't reach App Store Connect.")
                                : QStringLiteral("Couldn't reach App Store Connect.\n") + m_text;
    case Kind::tooLarge:
        return QStringLiteral("App Store Connect's answer was too large to read.\n") + m_text;
    case Kind::cancelled:
        return m_text.isEmpty() ? QStringLiteral("The request was cancelled.") : m_text;
    // The text is the whole message for these two kinds, so an empty detail gives an empty
    // description.
    case Kind::invalidRequest:
    case Kind::pull:
        return m_text;
    }
    return {};
}

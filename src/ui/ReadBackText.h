#pragma once

#include <QString>

// After a write App Store Connect didn't answer, the screen reads back what it
// holds and says which way it went, in one sentence: "<what>: App Store Connect
// didn't answer, but <evidence>." when the read shows the write made, and
// "<what>: App Store Connect didn't answer, and <evidence>." when it shows it
// wasn't ("Your reply wasn't posted: …, and the review has no reply."); in
// place of "App Store Connect didn't answer", the answer that left the write
// unconfirmed, as `answer` says it (UnansweredWrite::noAnswerText: "App Store
// Connect answered HTTP 502 (Bad Gateway)").
inline QString readBackText(const QString &what, bool made, const QString &evidence, const QString &answer) {
    return what + QStringLiteral(": ") + answer + (made ? QStringLiteral(", but ") : QStringLiteral(", and ")) + evidence + QLatin1Char('.');
}
// No answer at all (`timedOut`: none within the deadline).
inline QString readBackText(const QString &what, bool made, const QString &evidence, bool timedOut = false) {
    return readBackText(what, made, evidence, QStringLiteral("App Store Connect didn't answer") + (timedOut ? QStringLiteral(" in time") : QString()));
}

// A short text App Store Connect holds, as a status line quotes it: on one
// line, in curly quotes, cut to `limit` characters with an ellipsis.
inline QString quotedHeld(QString text, int limit = 60) {
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = QLatin1Char(' ');
    if (text.size() > limit) {
        qsizetype cut = limit - 1;
        if (text.at(cut - 1).isHighSurrogate()) --cut;   // never half a character
        text = text.left(cut) + QChar(0x2026);
    }
    return QChar(0x201C) + text + QChar(0x201D);
}

#include "platform/TextUnits.h"

#include <algorithm>

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace TextUnits {

int graphemeCount(const QString &text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString graphemePrefix(const QString &text, int count) {
    if (count <= 0) return {};
    // Boundaries strictly inside a window of the text are those of the whole
    // text, so a long text is read only as far as its prefix reaches.
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(count) * 4 + 64);
    while (true) {
        const bool whole = window >= text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        int seen = 0;
        qsizetype position = 0;
        while (seen < count) {
            const auto next = finder.toNextBoundary();
            if (next == -1 || (!whole && next >= window)) break;
            position = next;
            ++seen;
        }
        if (seen == count) return text.left(position);
        if (whole) return text;
        window = std::min<qsizetype>(text.size(), window * 2);
    }
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool isWordCharacter(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

}

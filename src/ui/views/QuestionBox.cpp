#include "ui/views/QuestionBox.h"

#include <QList>
#include <QLabel>
#include <QMessageBox>
#include <QTextBoundaryFinder>

namespace QuestionBox {

namespace {

constexpr QChar breakHere(0x200B);

// Where the characters of `text` begin, as a reader counts them (a letter with
// its accents, an emoji with its modifiers), and its end.
QList<qsizetype> characterStarts(const QString &text) {
    QList<qsizetype> starts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) starts.append(at);
    if (starts.last() != text.size()) starts.append(text.size());
    return starts;
}

// `name` cut in the middle to `keep` characters and an ellipsis.
QString cutMiddle(const QString &name, int keep) {
    const QList<qsizetype> starts = characterStarts(name);
    const qsizetype count = starts.size() - 1;
    if (count <= keep) return name;
    const int head = keep / 2;
    return name.left(starts[head]) + QChar(0x2026) + name.mid(starts[count - (keep - head)]);
}

// A run that may break between any two of its characters.
QString breakable(const QString &run) {
    const QList<qsizetype> starts = characterStarts(run);
    if (starts.size() - 1 <= breakAnywhereFrom) return run;
    QString out;
    out.reserve(run.size() * 2);
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        if (i > 0) out += breakHere;
        out += run.mid(starts[i], starts[i + 1] - starts[i]);
    }
    return out;
}

}   // namespace

QString fitted(const QString &text) {
    // Quoted names first: the words around them stay whole.
    QString named;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype open = text.indexOf(QChar(0x201C), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(0x201D), open + 1);
        if (close < 0) {
            named += text.mid(at);
            break;
        }
        named += text.mid(at, open + 1 - at) + cutMiddle(text.mid(open + 1, close - open - 1), longestName);
        at = close;   // the closing quote goes with what follows
    }
    QString out;
    qsizetype runStart = -1;
    for (qsizetype at = 0; at <= named.size(); ++at) {
        const bool space = at == named.size() || named[at].isSpace();
        if (!space && runStart < 0) runStart = at;
        if (!space) continue;
        if (runStart >= 0) out += breakable(cutMiddle(named.mid(runStart, at - runStart), longestRun));
        runStart = -1;
        if (at < named.size()) out += named[at];
    }
    return out;
}

void fit(QMessageBox *box) {
    const QString text = box->text();
    const QString informative = box->informativeText();
    box->setTextFormat(Qt::PlainText);
    const QString shownText = fitted(text);
    const QString shownInformative = fitted(informative);
    box->setText(shownText);
    box->setInformativeText(shownInformative);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) label->setTextFormat(Qt::PlainText);
    const auto whole = [](QString shown) { return shown.remove(breakHere); };
    if (whole(shownText) != text || whole(shownInformative) != informative)
        box->setToolTip(informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative);
}

}   // namespace QuestionBox

/*
 * Rewrites a message box's texts so that they fit: UnicodeText cuts what is too long, breakable()
 * adds invisible break points, and fit() puts the result in the box.
 */
#include "ui/views/QuestionBox.h"

#include <QList>
#include <QLabel>
#include <QMessageBox>

namespace QuestionBox {

namespace {

constexpr QChar breakHere(0x200B);

// A run that may break between any two of its characters.
QString breakable(const QString &run) {
    // The list also holds the run's end, one entry more than its characters: a run of 30 is
    // returned as it is, one of 31 gets 30 breaks.
    const QList<qsizetype> starts = UnicodeText::characterStarts(run);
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
    // Long names cut first, then what runs on without spaces may break anywhere.
    return UnicodeText::changedRuns(UnicodeText::boundedNames(text), breakable);
}

void fit(QMessageBox *box) {
    const QString text = box->text();
    const QString informative = box->informativeText();
    box->setTextFormat(Qt::PlainText);
    const QString shownText = fitted(text);
    const QString shownInformative = fitted(informative);
    box->setText(shownText);
    box->setInformativeText(shownInformative);
    // Qt makes this label only for an informative text, so it is looked up after that is set and
    // may be null.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) label->setTextFormat(Qt::PlainText);
    // Added breaks alone don't count as a change; a cut does, and gives the box its tooltip.
    const auto whole = [](QString shown) { return shown.remove(breakHere); };
    if (whole(shownText) != text || whole(shownInformative) != informative)
        box->setToolTip(informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative);
}

}   // namespace QuestionBox

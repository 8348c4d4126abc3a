/*
 * Keeps the whole text in m_full apart from what QLabel paints, which shownAt() works out for a
 * given width. A new text, a resize or a new line limit runs refresh(), which passes that version
 * to setText() and then lends the tooltip again. Multi-line heights come from shownAt() too, so
 * they match the lines that get painted. Text has to come in through setFullText(): anything set
 * with setText() is overwritten at the next refresh.
 */
#include "ui/views/ElidingLabel.h"

#include <QEvent>
#include <QTextLayout>

#include <algorithm>

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Layouts disregard the hinted width, so a long text can't push the page wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text) {
    if (text == m_full && !this->text().isEmpty()) return;
    m_full = text;
    setToolTip(text);
    refresh();
    updateGeometry();
}

void ElidingLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange) lendToolTip();
}

void ElidingLabel::setMaximumLines(int lines) {
    // Zero or less counts as one line. Crossing between one line and several also switches
    // hasHeightForWidth(), so the layout must ask again.
    m_lines = std::max(1, lines);
    refresh();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const {
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4;
    return {width, m_lines > 1 ? heightForWidth(width) : QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const {
    const int width = fontMetrics().horizontalAdvance(m_full) + 2;
    return {width, m_lines > 1 ? heightForWidth(width) : QLabel::sizeHint().height()};
}

int ElidingLabel::heightForWidth(int width) const {
    if (m_lines == 1) return QLabel::heightForWidth(width);
    const QString shown = shownAt(width);
    // Counting line feeds works because shownAt() turns the text's own into spaces: two feeds mean
    // three lines.
    const int lines = shown.isEmpty() ? 1 : int(shown.count(QLatin1Char('\n'))) + 1;
    const auto margins = contentsMargins();
    return fontMetrics().lineSpacing() * lines + margins.top() + margins.bottom() + 2 * margin();
}

void ElidingLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

bool ElidingLabel::isCut() const {
    // Comparing text() with m_full would not do: wrapping puts line feeds into the shown text even
    // when nothing is lost.
    const QChar ellipsis(0x2026);
    return text().count(ellipsis) > m_full.count(ellipsis);
}

void ElidingLabel::refresh() {
    setText(shownAt(width()));
    lendToolTip();
}

void ElidingLabel::lendToolTip() {
    if (!testAttribute(Qt::WA_TransparentForMouseEvents)) return;
    // The mouse passes through to the control under the label (a button with
    // a name in it): while any such label of that control is cut, the
    // control's tooltip holds the whole texts of all of them.
    QWidget *host = parentWidget();
    while (host && host->testAttribute(Qt::WA_TransparentForMouseEvents)) host = host->parentWidget();
    if (!host) return;
    // This property remembers the tooltip last written here, which tells a lent one from one the
    // control set itself. Both are written together below.
    const char *lent = lentToolTipProperty;
    if (!host->toolTip().isEmpty() && host->toolTip() != host->property(lent).toString()) return;   // the control's own tooltip stays
    QStringList texts;
    bool cut = false;
    for (auto *label : host->findChildren<ElidingLabel *>()) {
        // findChildren() also reaches labels inside nested controls, so the climb is repeated from
        // each label to keep those whose nearest control is this host.
        QWidget *under = label->parentWidget();
        while (under && under != host && under->testAttribute(Qt::WA_TransparentForMouseEvents)) under = under->parentWidget();
        if (under != host || !label->testAttribute(Qt::WA_TransparentForMouseEvents) || label->isHidden()) continue;
        if (!label->m_full.isEmpty()) texts.append(label->m_full);
        cut = cut || label->isCut();
    }
    // With "Report" cut and "Draft" whole the tip is "Report Draft"; once neither is cut it is
    // empty, which takes the lent one back.
    const QString tip = cut ? texts.join(QLatin1Char(' ')) : QString();
    host->setProperty(lent, tip);
    host->setToolTip(tip);
}

QString ElidingLabel::shownAt(int width) const {
    width = std::max(0, width);
    const QFontMetrics metrics = fontMetrics();
    if (m_lines == 1) return metrics.elidedText(m_full, m_mode, width);
    QString text = m_full;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < m_lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before textLength() is read, as it decides where this line ends
        // and the next begins.
        line.setLineWidth(width);
        // The last line that may show takes whatever is left, cut with "…".
        if (i == m_lines - 1) lines.append(metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
        else lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

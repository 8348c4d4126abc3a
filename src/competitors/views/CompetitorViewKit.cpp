/*
 * Supplies text and panel pieces that cope with text of unknown length without widening the screen
 * around them. ElidedLabel keeps the whole text apart from what QLabel holds, and recuts it
 * through elide() at construction, on a new text and on each resize. TintPanel paints its own
 * background and hands out a column layout for callers to fill; listPanel() fills one with a
 * heading and a wrapping() label.
 */
#include "competitors/views/CompetitorViewKit.h"

#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

using namespace SearchViews;

namespace CompetitorViewKit {

ElidedLabel::ElidedLabel(QString text, const QFont &font, QWidget *parent) : QLabel(parent), m_text(std::move(text)) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    // Ignoring the width lets a layout squeeze the line below its text's length; the height stays
    // that of one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elide();
}

void ElidedLabel::setFullText(const QString &text) {
    m_text = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

QSize ElidedLabel::sizeHint() const {
    // Asks for the text's width up to a sensible bound; the layout may give less.
    return {std::min(fontMetrics().horizontalAdvance(m_text.left(400)) + 2, 600), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Line breaks would make a second line: one line shows them as spaces.
    QString line = m_text.left(2000);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, std::max(width(), 1));
    // Setting a QLabel's text asks the layout for another pass, so an unchanged text is left alone
    // during a resize.
    if (shown != text()) QLabel::setText(shown);
    // A line that fits gets no tooltip; a cut one shows the text with its own line breaks.
    setToolTip(shown == line ? QString() : m_text.left(2000));
}

TintPanel::TintPanel(qreal radius, QColor fill, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_column(new QVBoxLayout(this)) {}

void TintPanel::setBorder(QColor color, qreal width) {
    m_border = std::move(color);
    m_borderWidth = width;
    update();
}

void TintPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the outline, so half its width comes off each side to keep the stroke
    // inside: a border of 2 insets by 1.
    const qreal inset = m_borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setBrush(m_fill);
    // A pen of width 0 would still draw a hairline, hence no pen at all without a border.
    painter.setPen(m_borderWidth > 0 ? QPen(m_border, m_borderWidth) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, m_radius, m_radius);
}

QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent, int maxLines) {
    auto *label = textLabel(text.left(textLimit), font, parent);
    label->setWordWrap(true);
    // Its width comes from the layout, its height from that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setMinimumWidth(40);
    // With maxLines at 0 the height stays free; otherwise lines past the limit are clipped without
    // "…".
    if (maxLines > 0) label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}

TintPanel *listPanel(const QString &title, const QString &symbol, const QColor &color, const QStringList &entries, int limit,
                     int padding, qreal radius, QWidget *parent) {
    auto *panel = new TintPanel(radius, withAlpha(color, 0.08), parent);
    auto *column = panel->column();
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    const QFont titleFont = semibold(TextStyle::caption());
    head->addWidget(iconLabel(symbol, color, QFontMetrics(titleFont).height(), panel));
    auto *label = textLabel(title, titleFont, panel);
    TextStyle::setForeground(label, color);
    head->addWidget(label, 1);
    column->addLayout(head);
    const QStringList shown = limit > 0 ? entries.mid(0, limit) : entries;
    if (shown.isEmpty()) {
        column->addWidget(secondaryLabel(QStringLiteral("—"), TextStyle::callout(), panel));
    } else {
        // One label for the list: a model may answer with many entries.
        QStringList lines;
        for (const auto &entry : shown) lines.append(QStringLiteral("• ") + entry.left(textLimit));
        column->addWidget(wrapping(lines.join(QLatin1Char('\n')), TextStyle::callout(), panel));
    }
    // Holds the heading and lines at the top when the panel is made taller than its content.
    column->addStretch(1);
    return panel;
}

QColor tertiary(const QPalette &palette) { return withAlpha(TextStyle::secondary(palette), 0.42); }

}

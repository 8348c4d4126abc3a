/*
 * Pairs a symbol, drawn as a pixmap, with a text label that can be swapped for another kind while
 * in use. The pixmap has a fixed size and colour, so the setters for symbol, font and tint, and a
 * palette change, end in refreshIcon. The wrap, outcome and rich text setters pick the label class
 * and swap through replaceText, after which a pointer taken earlier from textLabel() is no longer
 * valid.
 */
#include "ui/views/SymbolLabel.h"

#include "ui/SymbolIcon.h"
#include "ui/views/OutcomeText.h"
#include "ui/views/TextStyle.h"
#include "ui/views/WrappingLabel.h"

#include <QEvent>
#include <QHBoxLayout>

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, QWidget *parent, IconSource iconSource)
    : QWidget(parent), m_symbol(symbol), m_iconSource(iconSource) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    // Maximum keeps the label from growing taller than its hint when the page has spare height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    refreshIcon();
}

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent,
                         IconSource iconSource)
    : SymbolLabel(symbol, text, parent, iconSource) {
    // setColor refreshes the icon, so the font goes first to give it its size.
    m_text->setFont(font);
    setColor(tint);
}

void SymbolLabel::setText(const QString &text) { m_text->setText(text); }
QString SymbolLabel::text() const { return m_text->text(); }

void SymbolLabel::setSymbol(const QString &symbol) {
    m_symbol = symbol;
    refreshIcon();
}

void SymbolLabel::setColor(const QColor &color) {
    m_color = color;
    if (color.isValid()) TextStyle::setForeground(m_text, color);
    refreshIcon();
}

void SymbolLabel::setTextFont(const QFont &font) {
    m_text->setFont(font);
    refreshIcon();
}

void SymbolLabel::setWordWrap(bool wrap) {
    // A wrapped plain text is a WrappingLabel: a run without a place to wrap
    // (an identifier, a service's answer quoted in a failure) breaks at the
    // edge instead of asking the row, and the page, for its whole width.
    const bool wrapping = qobject_cast<WrappingLabel *>(m_text) != nullptr;
    // The label is swapped only when its class has to change; rich text asked to wrap keeps its
    // QLabel and wraps at words.
    if (wrap != wrapping && (!wrap || m_text->textFormat() == Qt::PlainText))
        replaceText(wrap ? new WrappingLabel(m_text->text(), this) : new QLabel(m_text->text(), this));
    m_text->setWordWrap(wrap);
    // A wrapped text keeps its symbol beside the first line.
    layout()->setAlignment(m_icon, wrap ? Qt::AlignTop : Qt::AlignVCenter);
}

void SymbolLabel::setOutcomeLine() {
    if (!qobject_cast<OutcomeText *>(m_text)) replaceText(new OutcomeText(m_text->text(), this));
    setWordWrap(true);
}

void SymbolLabel::setRichText(bool rich) {
    // A WrappingLabel draws plain text only: markup goes to a QLabel that wraps at words.
    if (rich && qobject_cast<WrappingLabel *>(m_text)) {
        replaceText(new QLabel(m_text->text(), this));
        // replaceText doesn't carry the word wrap over.
        m_text->setWordWrap(true);
    }
    m_text->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
}

void SymbolLabel::replaceText(QLabel *next) {
    next->setTextFormat(m_text->textFormat());
    // Only a font or palette set on the old label itself is copied; one it inherited stays
    // inherited, so the new label still follows its parent.
    if (m_text->testAttribute(Qt::WA_SetFont)) next->setFont(m_text->font());
    if (m_text->testAttribute(Qt::WA_SetPalette)) next->setPalette(m_text->palette());
    next->setForegroundRole(m_text->foregroundRole());
    next->setTextInteractionFlags(m_text->textInteractionFlags());
    next->setSizePolicy(m_text->sizePolicy());
    next->setObjectName(m_text->objectName());
    next->setAccessibleName(m_text->accessibleName());
    next->setToolTip(m_text->toolTip());
    // replaceWidget returns the old layout item, which the caller owns; the label it held is
    // deleted separately.
    delete layout()->replaceWidget(m_text, next);
    delete m_text;
    m_text = next;
}

void SymbolLabel::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshIcon();
}

void SymbolLabel::refreshIcon() {
    // A font whose lines are 17 pixels high gives a 17 by 17 symbol.
    const int size = QFontMetrics(m_text->font()).height();
    const QColor tint = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    m_icon->setPixmap(m_iconSource(m_symbol, tint).pixmap(size, size));
    m_icon->setFixedSize(size, size);
}

// Painted once in the given tint from SymbolIcon, so it doesn't follow later palette changes.
QLabel *SymbolLabel::image(const QString &symbol, const QColor &tint, int size, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

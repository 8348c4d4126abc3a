#include "ui/views/SymbolLabel.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    refreshIcon();
}

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent,
                         IconSource iconSource)
    : SymbolLabel(symbol, text, parent, iconSource) {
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
    m_text->setWordWrap(wrap);
    // A wrapped text keeps its symbol beside the first line.
    layout()->setAlignment(m_icon, wrap ? Qt::AlignTop : Qt::AlignVCenter);
}
void SymbolLabel::setRichText(bool rich) { m_text->setTextFormat(rich ? Qt::RichText : Qt::PlainText); }

void SymbolLabel::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshIcon();
}

void SymbolLabel::refreshIcon() {
    const int size = QFontMetrics(m_text->font()).height();
    const QColor tint = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    m_icon->setPixmap(m_iconSource(m_symbol, tint).pixmap(size, size));
    m_icon->setFixedSize(size, size);
}

#include "listing/views/ListingWidgets.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }
}

namespace ListingColors {
QColor red(const QPalette &palette) { return TextStyle::failure(palette); }
QColor orange(const QPalette &palette) { return TextStyle::warning(palette); }
QColor yellow(const QPalette &palette) { return isDark(palette) ? QColor(0xff, 0xd6, 0x0a) : QColor(0xa1, 0x7c, 0x00); }
QColor green(const QPalette &palette) { return TextStyle::success(palette); }
QColor blue(const QPalette &palette) { return isDark(palette) ? QColor(0x64, 0xa8, 0xff) : QColor(0x1a, 0x66, 0xd1); }
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}
}

CapsuleLabel::CapsuleLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setColors(const QColor &text, const QColor &fill) {
    m_text = text;
    m_fill = fill;
    update();
}

void CapsuleLabel::setPadding(int horizontal, int vertical) {
    m_horizontal = horizontal;
    m_vertical = vertical;
    updateGeometry();
}

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * m_horizontal, metrics.height() + 2 * m_vertical};
}

void CapsuleLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(path, m_fill);
    painter.setPen(m_text.isValid() ? m_text : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, QWidget *parent) : QWidget(parent), m_symbol(symbol) {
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
    m_icon->setPixmap(SymbolIcon::icon(m_symbol, tint).pixmap(size, size));
    m_icon->setFixedSize(size, size);
}

QPushButton *symbolButton(const QString &symbol, const QString &text, QWidget *parent) {
    auto *button = new QPushButton(SymbolIcon::icon(symbol), text, parent);
    button->setProperty("symbol", symbol);
    button->setAutoDefault(false);
    return button;
}

void makeProminent(QPushButton *button) {
    QPalette palette = button->palette();
    const QColor accent = TextStyle::accent(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, accent);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // A disabled default action keeps a faint accent and dimmed text, so it
    // doesn't read as clickable.
    // The style drops transparency from the fill, so the faint colours are mixed
    // with the window's own.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    palette.setColor(QPalette::Disabled, QPalette::Button, TextStyle::blend(accent, window, 0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TextStyle::blend(text, window, 0.6));
    button->setPalette(palette);
    const QString symbol = button->property("symbol").toString();
    if (!symbol.isEmpty()) button->setIcon(SymbolIcon::icon(symbol, text));
}

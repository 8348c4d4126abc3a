/*
 * Builds the studio screens' styled Qt widgets and implements a text field whose height follows
 * its wrapped lines. The widgets get the given parent, or a container made under it, so Qt's
 * object tree deletes them. Swatches and the text colour button take two steps: one function makes
 * a blank button, and its paint function gives it a face and can run again when the colour or size
 * changes. Where a function has a QPushButton ** parameter, it writes through it unconditionally,
 * so the pointer must not be null.
 */
#include "studio/views/StudioWidgets.h"

#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace StudioWidgets {

namespace {

// An icon drawn in the left square of its rectangle, the rest left empty: a
// button given a wider icon size keeps that much room between icon and text
// (the style's own gap is a few pixels). The icon is drawn each time, so it
// follows the palette like the symbol it wraps.
class TrailingGapIconEngine final : public QIconEngine {
public:
    explicit TrailingGapIconEngine(QIcon icon) : m_icon(std::move(icon)) {}
    // The square's side is the shorter edge, set at the left and centred vertically. At
    // wideButton's 22 x 16 the symbol takes 16 x 16 and the 6 on its right stay empty.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::min(rect.width(), rect.height());
        m_icon.paint(painter, QRect(rect.left(), rect.top() + (rect.height() - side) / 2, side, side), Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap holds undefined pixels, and paint() leaves the gap untouched, so the whole
        // area is cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    // QIcon calls this when a shared icon has to detach; the new engine belongs to the caller.
    QIconEngine *clone() const override { return new TrailingGapIconEngine(m_icon); }

private:
    QIcon m_icon;
};

}

QPushButton *wideButton(const QString &symbol, const QString &title, QWidget *parent) {
    constexpr int iconSide = 16, gap = 6;
    // The QIcon takes ownership of the engine, so nothing here deletes it.
    auto *button = new QPushButton(QIcon(new TrailingGapIconEngine(SymbolIcon::icon(symbol))), title, parent);
    button->setIconSize(QSize(iconSide + gap, iconSide));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    return button;
}

QLabel *cardTitle(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::headline());
    return label;
}

GlassCard *card(QWidget *parent, int spacing) {
    auto *glass = new GlassCard(18, parent);
    glass->contentLayout()->setSpacing(spacing);
    return glass;
}

QIcon gradientIcon(const QColor &top, const QColor &bottom, QSize size, qreal radius, const QColor &ring) {
    // Twice the pixels at a device pixel ratio of 2: a 40 x 30 icon has 80 x 60 pixels but is
    // still painted in 40 x 30 coordinates, and stays sharp on a high-density screen.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.fillPath(shape, gradient);
    if (ring.isValid()) {
        painter.setPen(QPen(ring, 2.5));
        // A pen is centred on its path, so half of the 2.5 width falls outside it. The inset of
        // 1.25 on each edge keeps the whole ring within the image.
        painter.drawRoundedRect(QRectF(1.25, 1.25, size.width() - 2.5, size.height() - 2.5), radius - 1, radius - 1);
    }
    // The painter lets go of the image before it is converted.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QPushButton *paletteSwatch(const BackgroundPalette &palette, int minWidth, int height, QWidget *parent) {
    auto *swatch = new QPushButton(parent);
    swatch->setFlat(true);
    swatch->setToolTip(palette.id);
    swatch->setAccessibleName(palette.id);
    swatch->setFixedHeight(height);
    swatch->setMinimumWidth(minWidth);
    swatch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    swatch->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    return swatch;
}

void paintSwatch(QPushButton *swatch, const BackgroundPalette &palette, int minWidth, int height, const QColor &ring) {
    // The face is drawn for the width the button has at this moment: with a minimum of 60 and a
    // button 90 wide it is 90. An icon isn't stretched beyond its size, so a button that widens
    // later needs another call.
    const QSize size(std::max(minWidth, swatch->width()), height);
    swatch->setIcon(gradientIcon(palette.top.toQColor(), palette.bottom.toQColor(), size, 10, ring));
    swatch->setIconSize(size);
}

// The returned layout has no parent yet; the caller adds it to a layout of its own. The label and
// the button already belong to `parent`.
QHBoxLayout *colourRow(QPushButton **button, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Text color"), parent));
    row->addStretch(1);
    *button = new QPushButton(parent);
    (*button)->setFixedSize(44, 24);
    (*button)->setAccessibleName(QStringLiteral("Text color"));
    row->addWidget(*button);
    return row;
}

void paintColourButton(QPushButton *button, const QColor &color) {
    // A new style sheet restyles the button: only when the colour changed.
    const QString sheet = QStringLiteral("QPushButton { background: %1; border: 1px solid palette(mid); border-radius: 4px; }")
                              .arg(color.name(QColor::HexRgb));
    // HexRgb leaves out the alpha, so two colours that differ only in opacity give the same sheet
    // and cause no restyling.
    if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
}

// `parent` must not be null, since the accent colour comes from its palette. The symbol is
// rendered into a pixmap once, in the accent of that moment.
GlassCard *emptyState(const QString &symbol, const QString &text, QPushButton **create, QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    glass->setMinimumHeight(320);
    auto *column = glass->contentLayout();
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the content in
    // the middle.
    column->addStretch(1);
    auto *icon = new QLabel(glass);
    icon->setPixmap(SymbolIcon::icon(symbol, TextStyle::accent(parent->palette())).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *label = new QLabel(text, glass);
    label->setFont(TextStyle::headline());
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    *create = new QPushButton(QStringLiteral("Create one"), glass);
    (*create)->setDefault(true);
    column->addWidget(*create, 0, Qt::AlignCenter);
    column->addStretch(1);
    return glass;
}

// `host` must not have a layout yet, because a widget takes only one.
QVBoxLayout *scrollingColumn(QWidget *host, int spacing) {
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so word-wrapped rows wrap to it and the column
    // scrolls only when it is too tall.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    // The content gets its layout before it is handed to the scroll area; Qt doesn't show content
    // whose layout is added afterwards.
    scroll->setWidget(content);
    return column;
}

void setPlainText(QPlainTextEdit *edit, const QString &text) {
    // Setting the text would also clear the undo history and emit textChanged, so a view that
    // writes an edit straight back to its field stops here.
    if (edit->toPlainText() != text) edit->setPlainText(text);
}

QPushButton *imageGenerationButton(const QString &symbol, const QString &title, QWidget *parent) {
    auto *button = wideButton(symbol, title, parent);
    button->setEnabled(false);
    button->setToolTip(QStringLiteral("Image generation isn't available on this computer. Import an image instead."));
    return button;
}

QLabel *imageGenerationWarning(QWidget *parent) {
    return warningLabel(QStringLiteral("Image generation is unavailable on this computer."), parent);
}

QLabel *warningLabel(const QString &text, QWidget *parent) {
    auto *warning = new QLabel(text, parent);
    warning->setFont(TextStyle::caption());
    warning->setWordWrap(true);
    // Plain text shows characters such as < as they are, instead of letting Qt detect markup in
    // the message.
    warning->setTextFormat(Qt::PlainText);
    TextStyle::setForeground(warning, TextStyle::warning(parent->palette()));
    return warning;
}

}

// The maximum is raised to at least the minimum, because std::clamp in fit() needs ordered bounds:
// 4 and 2 become 4 and 4.
GrowingTextEdit::GrowingTextEdit(const QString &placeholder, int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(std::max(minLines, maxLines)) {
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fit);
    fit();
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    fit();   // a narrower field wraps into more lines
}

void GrowingTextEdit::fit() {
    // Lines as laid out at the current width (wrapped lines count).
    int lines = 0;
    // Counting stops once the maximum is passed, so a long text isn't walked to its end. With
    // limits 2 and 5, blocks of 1, 3 and 4 lines add up to 8, which the clamp turns into 5. A
    // block not laid out yet counts as one line.
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= m_maxLines; block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minLines, m_maxLines);
    if (lines == m_lines) return;
    // Stored before the height changes: setFixedHeight can lead to a resize event that calls fit()
    // again, and that call must find the same count and return.
    m_lines = lines;
    // The frame and the document margin count at top and bottom, plus 2 spare. A frame of 1 and a
    // margin of 4 give 2 + 8 + 2 = 12.
    const int chrome = 2 * frameWidth() + int(std::ceil(2 * document()->documentMargin())) + 2;
    setFixedHeight(fontMetrics().lineSpacing() * lines + chrome);
}

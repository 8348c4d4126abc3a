/*
 * Builds small styled widgets for a tool's screens: tone colours, pills, symbol boxes, notes, a
 * whole scrolling page and the card that asks for credentials. Each builder returns a widget or
 * layout the caller goes on filling, and the parent it was given owns the result through Qt's
 * object tree. CountedPanel adds a base for list cards: its constructor lays out a header, an
 * empty line and a content area, and a later setCount() decides which of the last two is shown.
 */
#include "launch/views/TestFlightWidgets.h"

#include "listing/views/ListingWidgets.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/HeadlineRow.h"
#include "ui/views/SymbolLabel.h"
#include "platform/CountText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace TestFlightStyle {

QColor color(TestFlightTexts::Tone tone, const QPalette &palette) {
    using TestFlightTexts::Tone;
    // A window colour under half lightness counts as a dark theme; the purple and gray tones pick
    // their lighter variant there to stay readable.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    switch (tone) {
    case Tone::green: return ListingColors::green(palette);
    case Tone::blue: return ListingColors::blue(palette);
    case Tone::red: return ListingColors::red(palette);
    case Tone::orange: return ListingColors::orange(palette);
    case Tone::purple: return dark ? QColor(0xbf, 0x7a, 0xf0) : QColor(0x89, 0x44, 0xab);
    case Tone::gray: return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x6e, 0x6e, 0x73);
    case Tone::secondary: return TextStyle::secondary(palette);
    }
    // Reached just for a value outside the enumerators. With no default in the switch, a compiler
    // can still warn when a new tone lacks a case.
    return TextStyle::secondary(palette);
}

CapsuleLabel *pill(const QString &text, const QColor &color, qreal fill, const QFont &font, QWidget *parent) {
    auto *label = new CapsuleLabel(capped(text), parent);
    // The tooltip holds the whole text, and is set just when capped() shortened it.
    if (label->text() != text) label->setToolTip(text);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    label->setPadding(6, 1);
    label->setColors(color, ListingColors::withAlpha(color, fill));
    return label;
}

QLabel *symbolBox(const QString &symbol, const QColor &color, int size, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(size, size));
    label->setFixedWidth(22);
    label->setAlignment(Qt::AlignCenter);
    // A pixmap can't tell which symbol it was drawn from, so the name is kept as a dynamic
    // property that can be read back from the label.
    label->setProperty("symbol", symbol);
    return label;
}

QVBoxLayout *screenPage(QWidget *screen, int spacing, const QString &title, const QString &subtitle, const QString &symbol) {
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapping labels wrap to it. That matters since
    // the horizontal scroll bar is off and wider content couldn't be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    column->addWidget(new FeatureHeader(title, subtitle, symbol, content));
    // Comes after the column was installed on the content: a scroll area needs the layout in place
    // when it takes the widget. It also takes ownership.
    scroll->setWidget(content);
    return column;
}

GlassCard *connectCard(QWidget *parent, const QString &note, const std::function<void()> &open, QPushButton **button) {
    auto *card = new GlassCard(20, parent);
    card->setMinimumHeight(280);
    auto *column = card->contentLayout();
    column->setSpacing(12);
    column->addStretch(1);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("key.slash"), TextStyle::accent(parent->palette())).pixmap(48, 48));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Connect App Store Connect"), card);
    title->setFont(TextStyle::headline());
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = secondaryNote(note, card);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *settings = new QPushButton(QStringLiteral("Open Settings"), card);
    makeProminent(settings);
    // The lambda holds its own copy of `open`, since the caller's function may be gone by the time
    // of a click. With the card as context, the connection ends when the card is destroyed.
    QObject::connect(settings, &QPushButton::clicked, card, [open] {
        // An empty std::function would throw when called, so a card made without an action has a
        // button that does nothing.
        if (open) open();
    });
    column->addWidget(settings, 0, Qt::AlignHCenter);
    column->addStretch(1);
    if (button) *button = settings;
    return card;
}

QString capped(const QString &text, int limit) {
    // The ellipsis counts towards the limit: with 40, a text of 40 characters stays whole, and one
    // of 41 becomes its first 39 plus the ellipsis.
    return text.size() <= limit ? text : text.left(limit - 1) + QStringLiteral("\u2026");
}

QLabel *secondaryNote(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" in a note from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyle::callout());
    TextStyle::makeSecondary(label);
    return label;
}

}

CountedPanel::CountedPanel(const QString &symbol, const QString &title, const QString &emptyText, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *label = new SymbolLabel(symbol, title, this);
    label->setTextFont(TextStyle::headline());
    const auto header = HeadlineRow::make(label, this);
    m_count = header.trailing;
    column->addLayout(header.layout);
    m_empty = TestFlightStyle::secondaryNote(emptyText, this);
    column->addWidget(m_empty);
    m_contentArea = new QWidget(this);
    column->addWidget(m_contentArea);
}

QString CountedPanel::countText() const { return m_count->text(); }
// isHidden() reads the widget's own flag, so the answer holds even while the panel or its window
// isn't on screen; isVisible() would be false then.
bool CountedPanel::showsEmptyLine() const { return !m_empty->isHidden(); }

// The constructor hides neither part, so a subclass has to call this once at the start, with 0 for
// an empty list, and again whenever its list changes.
void CountedPanel::setCount(qsizetype count) {
    m_count->setText(CountText::of(count));
    m_empty->setHidden(count > 0);
    m_contentArea->setHidden(count == 0);
}

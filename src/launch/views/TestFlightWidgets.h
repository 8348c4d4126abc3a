#pragma once

#include "launch/TestFlightTexts.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

class CapsuleLabel;
class GlassCard;
class QPushButton;
class QLabel;
class QVBoxLayout;
class QWidget;

// Pieces the TestFlight screen and its sheets share.
namespace TestFlightStyle {

// The screen's named colours on this palette.
QColor color(TestFlightTexts::Tone tone, const QPalette &palette);
// A state pill: the text in the colour over a capsule of it at `fill` opacity.
CapsuleLabel *pill(const QString &text, const QColor &color, qreal fill, const QFont &font, QWidget *parent);
// A symbol drawn in a colour, in a box 22 wide.
QLabel *symbolBox(const QString &symbol, const QColor &color, int size, QWidget *parent);
// The top of a card's panel: a column (10 apart) on `panel` that starts with
// a header row (the symbol and title in headline type, then the secondary
// count on the right) and the empty line, hidden while there is content.
struct PanelTop {
    QVBoxLayout *column;
    QLabel *count;
    QLabel *empty;
};
PanelTop panelTop(QWidget *panel, const QString &symbol, const QString &title, const QString &emptyText);

// A tool screen's page: a scroll area filling `screen` (scroll bar shown) over
// its background, holding a column inset by 24 with `spacing` between parts
// that starts with the screen header. Returns that column.
QVBoxLayout *screenPage(QWidget *screen, int spacing, const QString &title, const QString &subtitle, const QString &symbol);

// The card shown in place of a screen while the App Store Connect
// credentials are incomplete: a key symbol, "Connect App Store Connect", the
// note and an "Open Settings" button (returned in `button`) that runs `open`.
GlassCard *connectCard(QWidget *parent, const QString &note, const std::function<void()> &open, QPushButton **button = nullptr);

// Outside text for a pill: at most `limit` characters, then an ellipsis.
QString capped(const QString &text, int limit = 40);
// A label in the callout font and the secondary colour (empty states, notes).
QLabel *secondaryNote(const QString &text, QWidget *parent);

}

#pragma once

#include "launch/TestFlightTexts.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>

class CapsuleLabel;
class GlassCard;
class QPushButton;
class QLabel;
class QVBoxLayout;

// Pieces the TestFlight screen and its sheets share.
namespace TestFlightStyle {

// The screen's named colours on this palette.
QColor color(TestFlightTexts::Tone tone, const QPalette &palette);
// A state pill: the text in the colour over a capsule of it at `fill` opacity.
CapsuleLabel *pill(const QString &text, const QColor &color, qreal fill, const QFont &font, QWidget *parent);
// A symbol drawn in a colour, in a box 22 wide.
QLabel *symbolBox(const QString &symbol, const QColor &color, int size, QWidget *parent);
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

// A card's panel that lists things: a column (10 apart) of a header row (the
// symbol and title in headline type, then the secondary count on the right),
// the empty line and the content area. setCount() shows either the empty line
// or the content area.
class CountedPanel : public QWidget {
    Q_OBJECT
public:
    QString countText() const;
    bool showsEmptyLine() const;

protected:
    CountedPanel(const QString &symbol, const QString &title, const QString &emptyText, QWidget *parent);
    // Where the listed things go; hidden while there are none.
    QWidget *contentArea() const { return m_contentArea; }
    void setCount(qsizetype count);

private:
    QLabel *m_count;
    QLabel *m_empty;
    QWidget *m_contentArea;
};


#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class GlassCard;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ToggleSwitch;

// Small building blocks of the site studio's cards.
namespace SiteWidgets {

// A card of the studio: corner radius 20, content spaced 10.
GlassCard *card(QWidget *parent);
// A symbol and a title in the headline font (or the given font).
QWidget *titleLabel(const QString &symbol, const QString &title, QWidget *parent, bool subheadline = false);
// A text in the caption font, secondary colour, wrapping.
QLabel *caption(const QString &text, QWidget *parent);
// An "info.circle" line in the callout font, secondary colour (status texts).
QWidget *infoLine(QLabel **text, QWidget *parent);

// A line edit that writes every change through `onEdit`; setValue() replaces
// the text only where it differs, so the cursor stays where the user types.
class BoundLine : public QWidget {
    Q_OBJECT
public:
    BoundLine(const QString &title, const QString &placeholder, std::function<void(const QString &)> onEdit,
              QWidget *parent, int titleWidth = 0);
    void setValue(const QString &text);
    QLineEdit *field() const { return m_field; }
    QHBoxLayout *row() const { return m_row; }

private:
    QLineEdit *m_field;
    QHBoxLayout *m_row;
};

// A plain-text editor bound the same way.
class BoundText : public QWidget {
    Q_OBJECT
public:
    BoundText(std::function<void(const QString &)> onEdit, int minimumHeight, bool monospaced, QWidget *parent);
    void setValue(const QString &text);
    QPlainTextEdit *editor() const { return m_editor; }

private:
    QPlainTextEdit *m_editor;
};

// A switch with its label (a title and an optional hint under it); the label
// stands before the switch, which sits at the trailing edge.
class BoundSwitch : public QWidget {
    Q_OBJECT
public:
    BoundSwitch(const QString &title, const QString &hint, std::function<void(bool)> onToggle, QWidget *parent,
                bool headline = false, const QString &symbol = {});
    void setValue(bool on);
    ToggleSwitch *toggle() const { return m_switch; }

private:
    ToggleSwitch *m_switch;
};

QPushButton *symbolButton(const QString &symbol, const QString &title, QWidget *parent);

}

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

// Small pieces the marketing screens share.
namespace MarketingWidgets {

// A save or open dialog the screens ask for a path; tests put their own in.
// Returns the chosen path, or an empty text when the user cancelled.
using FilePanel = std::function<QString(QWidget *parent, const QString &title, const QString &proposed, const QString &filter)>;
FilePanel savePanel();
FilePanel openPanel();
// Asks a yes/no question; true to go ahead.
using Confirm = std::function<bool(QWidget *parent, const QString &title, const QString &question)>;
Confirm confirmBox();

// A multi-line editor on a rounded tertiary fill, plain text only.
QPlainTextEdit *editor(int minimumHeight, bool monospaced, QWidget *parent);

// A rounded fill a step off the window colour, behind other widgets.
class Fill : public QWidget {
public:
    Fill(qreal radius, QWidget *parent);
    void setColor(const QColor &color) { m_color = color; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_color;
};

}

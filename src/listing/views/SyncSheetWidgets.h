#pragma once

#include "ui/views/ElidingLabel.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

class QProgressBar;

// Small pieces the import and push sheets share (with the shared eliding label).

// A rounded panel in a faint shade of the window background, for option
// boxes and lists inside a sheet.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    explicit SheetPanel(QWidget *parent = nullptr, qreal radius = 8);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

// An indeterminate progress bar beside (or above) a label.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    ProgressLine(const QString &text, bool centred, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    QLabel *label() const { return m_label; }

private:
    QProgressBar *m_bar;
    QLabel *m_label;
};

namespace SyncSheetStyle {
QFont caption2();          // a notch below the caption size
QFont monospaced(const QFont &base);
QFont semibold(QFont font);
}

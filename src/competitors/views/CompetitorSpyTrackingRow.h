#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The tracking control of the shown listing: "Track" while the app isn't a
// tracked competitor of its storefront, "Stop tracking" while it is, and the
// status of the last press (green, or red when the store refused the write)
// on a line below.
class CompetitorSpyTrackingRow : public QWidget {
    Q_OBJECT
public:
    CompetitorSpyTrackingRow(bool isTracked, const QString &status, bool statusFailed, QWidget *parent = nullptr);

    bool isTracked() const { return m_tracked; }
    QPushButton *button() const { return m_button; }
    QLabel *statusLabel() const { return m_status; }   // empty without a status (its line is kept)
    QString text() const;

Q_SIGNALS:
    void trackRequested();
    void stopRequested();

private:
    bool m_tracked;
    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
    QLabel *m_status = nullptr;
};

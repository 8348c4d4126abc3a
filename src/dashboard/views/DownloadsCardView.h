#pragma once

#include "connect/ASCRecords.h"
#include "ui/views/GlassCard.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

// The 14 days of the downloads card as a smoothed, filled line without axes.
class DownloadsChart final : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsChart(QWidget *parent = nullptr);
    void setPoints(const QList<SalesPoint> &points);
    qsizetype pointCount() const { return m_values.size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPointF> m_values;   // x: seconds since the first day, y: units
};

// The dashboard's headline: today's downloads, the change against the 7-day
// average, the chart of the last 14 cached days and, on a record day, the
// personal-best badge with its share link.
class DownloadsCardView final : public GlassCard {
    Q_OBJECT
public:
    struct Figures {
        qint64 todaysDownloads = 0;
        double average = 0;
        std::optional<qint64> percent;
        qint64 storedBest = 0;
        QList<SalesPoint> slice;   // the chart's days
        // Whether the figures were ever read; if not, "—" stands for the
        // count and `reason` (when there is one) for the average's caption.
        bool known = true;
        QString reason;
        // Figures kept from an earlier read than the refresh that failed (`reason`): when
        // they were read ("as of 18:05"), said beside them with that failure.
        QString asOf;
        // The failure only Settings mends (a refused vendor number): the tab that does, with
        // "Open Settings" in place of any other way; empty otherwise.
        QString settingsTab;
    };

    // openUrl hands the share link to the browser.
    explicit DownloadsCardView(std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);

    void setFigures(const Figures &figures);
    // While on, the number is drawn 6 % larger.
    void setCelebrating(bool on);
    // Runs each time the card is shown: the frame ends the celebration when
    // the model still reports a new best.
    void setOnAppear(std::function<void()> onAppear) { m_onAppear = std::move(onAppear); }
    // Opens the settings window on a tab ("Open Settings" beside a failure only Settings mends).
    void setOpenSettingsTab(std::function<void(const QString &tab)> open) { m_openSettingsTab = std::move(open); }

    QString todayText() const;
    QString percentText() const;   // empty when hidden
    QString averageText() const;
    bool showsPersonalBest() const;
    bool showsChart() const;
    bool showsOpenSettings() const;
    void pressOpenSettings();
    const DownloadsChart &chart() const { return *m_chart; }
    qreal numberScale() const { return m_scale; }
    void pressShare();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyScale(qreal scale);

    std::function<void(const QUrl &)> m_openUrl;
    std::function<void()> m_onAppear;
    std::function<void(const QString &tab)> m_openSettingsTab;
    class QPushButton *m_settings = nullptr;
    Figures m_figures;
    QLabel *m_today;
    QLabel *m_percent;
    QLabel *m_average;
    QWidget *m_bestTile;
    DownloadsChart *m_chart;
    QVariantAnimation *m_pulse;
    qreal m_scale = 1.0;
    // A new count on a card in view counts up to it.
    QVariantAnimation *m_count;
    qint64 m_shownToday = 0;
};

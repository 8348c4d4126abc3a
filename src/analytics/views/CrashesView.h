#pragma once

#include "analytics/CrashesModel.h"
#include "analytics/views/AnalyticsScreen.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class CrashRowList;
class GlassCard;
class QLabel;
class QTimer;

// The crashes screen: the crash figures of every app's three newest builds
// with their diagnostic signatures, four summary tiles, and the switch for
// spike notifications.
class CrashesView : public AnalyticsScreen {
    Q_OBJECT
public:
    struct Options {
        CrashesModel::Options model;
        std::function<ASCCredentials()> credentials;   // none: the stored credentials
        CredentialsStore *store = nullptr;             // where they are stored; none: the shared store
    };

    static const QString metricKitDocs;

    explicit CrashesView(Options options, QWidget *parent = nullptr);
    ~CrashesView() override;

    CrashesModel &model() { return *m_model; }
    // The loading task: loads when no figures are shown yet.
    QCoro::Task<> appear();
    QCoro::Task<> refresh();
    // Every row the model holds is on screen, as the model holds it.
    bool isListWhole() const;

private:
    QCoro::Task<> firstLoad() override { return appear(); }
    void dropAccount() override { m_model->clear(); }
    // Brings the sections up to the model: the parts that show are kept and
    // updated in place; only a status card whose kind changed is made anew.
    void rebuildSections() override;
    void modelChanged();
    // The parts of the column, top to bottom; the others leave it.
    void placeParts(const QList<QWidget *> &parts);
    void dropPart(QWidget *part);
    QWidget *notice();
    QWidget *tiles();
    void updateTiles();
    QWidget *statusCard();
    QWidget *problemsCard();
    QWidget *emptyCard();
    QWidget *howCard();
    CrashRowList *rowList();
    // The last control above the rows that Tab stops at.
    QWidget *focusBeforeRows() const;

    Options m_options;
    std::unique_ptr<CrashesModel> m_model;
    // While a walk fills the list app by app, the sections follow the model
    // at most every updatePaceMs, counted from the end of the last update
    // (the rows' own turns included), so long work is never followed at once by more.
    static constexpr int updatePaceMs = 250;
    QElapsedTimer m_lastUpdate;
    QTimer *m_paced = nullptr;
    bool m_behind = false;                   // the model changed since the sections last followed it
    // The rows say how old their figures are ("Read 2 hours ago") and when
    // their builds were uploaded: told again each minute while the screen
    // shows, also while the walk waits and publishes nothing.
    static constexpr int ageTickMs = 60 * 1000;
    QTimer *m_ageTick = nullptr;

    QWidget *m_busy = nullptr;
    QWidget *m_spikeSwitch = nullptr;
    QList<QWidget *> m_parts;                // in the column now, top to bottom
    QPointer<QWidget> m_notice;
    QString m_noticeKey;                     // what m_notice says
    QPointer<QWidget> m_tiles;
    struct Tile {
        GlassCard *card = nullptr;
        QLabel *value = nullptr;
        QLabel *partial = nullptr;
        QLabel *symbol = nullptr;
        QString symbolName;
        int symbolSize = 0;
        QColor tint;   // the symbol's, as last drawn
    };
    QList<Tile> m_tileParts;
    QPointer<QWidget> m_status;
    int m_statusKind = -1;                   // what m_status shows
    QPointer<QLabel> m_progress, m_pauseMessage, m_errorMessage;
    QPointer<QWidget> m_problems;
    QList<CrashesModel::AppProblem> m_problemsShown;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_how;
    QPointer<CrashRowList> m_rows;
};

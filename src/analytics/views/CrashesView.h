#pragma once

#include "analytics/CrashesModel.h"
#include "analytics/views/AnalyticsScreen.h"

#include <QElapsedTimer>

#include <functional>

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

private:
    QCoro::Task<> firstLoad() override { return appear(); }
    void dropAccount() override { m_model->clear(); }
    void rebuildSections() override;
    QWidget *buildRow(const CrashesModel::Row &row);

    Options m_options;
    std::unique_ptr<CrashesModel> m_model;
    // While a crawl fills the list app by app, the rows are rebuilt at most
    // every rebuildPaceMs: each rebuild lays out every row read so far.
    static constexpr int rebuildPaceMs = 250;
    QElapsedTimer m_lastRebuild;
    QTimer *m_paced = nullptr;
};

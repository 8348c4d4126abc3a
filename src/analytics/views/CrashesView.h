#pragma once

#include "analytics/CrashesModel.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

// The crashes screen: the crash figures of every app's three newest builds
// with their diagnostic signatures, four summary tiles, and the switch for
// spike notifications.
class CrashesView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        CrashesModel::Options model;
        std::function<ASCCredentials()> credentials;   // none: the stored credentials
    };

    static const QString metricKitDocs;

    explicit CrashesView(Options options, QWidget *parent = nullptr);
    ~CrashesView() override;

    CrashesModel &model() { return *m_model; }
    // The loading task: loads when no figures are shown yet.
    QCoro::Task<> appear();
    QCoro::Task<> refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ASCCredentials credentials() const;
    void scheduleRebuild();
    void rebuild();
    void rebuildSections();
    QWidget *buildRow(const CrashesModel::Row &row);

    Options m_options;
    std::unique_ptr<CrashesModel> m_model;
    QVBoxLayout *m_sections = nullptr;
    bool m_rebuildPending = false;
};

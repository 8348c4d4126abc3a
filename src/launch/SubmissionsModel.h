#pragma once

#include "connect/ASCService.h"
#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The submissions tracker's state: the developer's apps and the ten newest
// App Store versions of each, read afresh on every refresh (appsAtOnce apps'
// versions at a time), a loading flag and one status line. Main thread only;
// nothing throws. A refresh that another one has overtaken publishes nothing.
// Once App Store Connect refuses a request for too many requests no further
// app is asked: the refusal is the status line, and the apps not read count
// as failed.
class SubmissionsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionsModel)
public:
    static constexpr int versionLimit = 10;
    // Apps whose versions are asked for at once.
    static constexpr int appsAtOnce = 4;
    static QString credentialsHint();   // "Add your App Store Connect API credentials in Settings (Ctrl+,)."

    explicit SubmissionsModel(QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                              QObject *parent = nullptr);
    ~SubmissionsModel() override;

    const Clock &clock() const { return m_clock; }
    const QList<ASCApp> &apps() const { return m_apps; }
    // The app's versions as App Store Connect listed them; empty when they couldn't be read.
    QList<AppStoreVersionInfo> versions(const QString &appID) const { return m_versionsByApp.value(appID); }
    // The app's versions couldn't be read: its empty list says nothing about the app.
    bool versionsFailed(const QString &appID) const { return m_versionsFailed.contains(appID); }
    const QHash<QString, QList<AppStoreVersionInfo>> &versionsByApp() const { return m_versionsByApp; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> status() const { return m_status; }
    // The status is the failure of the app list, or the refusal that stopped
    // reading versions: the screen offers to try again.
    bool loadFailed() const { return m_loadFailed; }

    // A visit takes the app list read a moment ago by any screen
    // (ASCService::listAppsReusing); `readAnew` (Refresh, Retry) asks for it again.
    QCoro::Task<> refresh(ASCCredentials credentials, bool readAnew = false);
    // Forgets the apps, versions and status of the credentials in use; a refresh under way publishes nothing.
    void clear();

Q_SIGNALS:
    void changed();

private:
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    QHash<QString, QList<AppStoreVersionInfo>> m_versionsByApp;
    QSet<QString> m_versionsFailed;
    bool m_isLoading = false;
    std::optional<QString> m_status;
    bool m_loadFailed = false;
    int m_generation = 0;
};

#pragma once

#include "analytics/AnalyticsReports.h"
#include "connect/ASCCredentials.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AccountArchive;

// What the crashes walk has read of one account: the app list it walks, each
// app's "App Crashes" report (its listing with its age and the instances read
// whole, AnalyticsReports::CrashReport) and, per diagnostic type, each app's
// newest builds with their signatures and when they were read.
//
// Held in memory for the run (one object per address, account and archive,
// shared by every crashes model under the credentials' lease, as a lasting
// KeptAnswers answer) and on disk in the account's archive, so a model made
// anew, also after a restart, shows every app read before without a request
// and its walk reads only what isn't held or has gone stale. Main thread only.
class CrashHoldings {
public:
    struct Builds {
        QList<ASC::BuildCrashStats> list;   // newest first, at most three
        QDateTime readAt;
    };
    struct Report {
        std::shared_ptr<AnalyticsReports::CrashReport> report;
        // Its figures were compared by a spike check (held ones from an
        // earlier run count as compared).
        bool spikeChecked = true;
    };

    // The holdings of the account at `base` in `archive`: the run's, else
    // made anew with the app list read from the archive; what the archive
    // holds of each app is read the first time the app is asked for, so a
    // first visit after a restart reads the apps a few at a time.
    static std::shared_ptr<CrashHoldings> of(const QUrl &base, const ASCCredentials &credentials, AccountArchive &archive);

    const QList<ASCApp> &apps() const { return m_apps; }
    // The app list walked now; kept on disk.
    void setApps(QList<ASCApp> apps);

    // The builds of `type` of the app; none when never read (or their read failed).
    const Builds *builds(ASC::DiagnosticType type, const QString &appID);
    // The newest builds of the app held of a type other than `type` (the
    // builds list doesn't depend on the type; their signatures do); none when none is.
    const Builds *buildsOfAnotherType(ASC::DiagnosticType type, const QString &appID);
    void keepBuilds(ASC::DiagnosticType type, const QString &appID, Builds builds);

    const Report *report(const QString &appID);
    // The versions whose figures builds show (their trimmed version strings).
    static QSet<QString> versionsOf(const QList<ASC::BuildCrashStats> &builds);
    // A report listed or read further: shown, and kept in memory (its listing
    // and instances are kept on disk by AnalyticsReports as they are read).
    void keepReport(const QString &appID, std::shared_ptr<AnalyticsReports::CrashReport> report, bool spikeChecked);
    void setSpikeChecked(const QString &appID);

private:
    CrashHoldings(QUrl base, ASCCredentials credentials, AccountArchive &archive);
    void readFromArchive();
    // What the archive holds of the app's report, and of its builds of `type`, read once.
    void readApp(const QString &appID);
    void readBuildsOf(ASC::DiagnosticType type, const QString &appID);
    std::optional<QByteArray> read(const QString &key) const;
    void write(const QString &key, const QByteArray &value) const;

    QUrl m_base;
    QString m_address;
    ASCCredentials m_credentials;
    AccountArchive &m_archive;
    QList<ASCApp> m_apps;
    QHash<QString, Report> m_reports;   // by app id
    QHash<int, QHash<QString, Builds>> m_builds;   // by type, then app id
    QSet<QString> m_appsRead;                       // apps whose report the archive was asked for
    QHash<int, QSet<QString>> m_buildsRead;         // by type: apps whose builds the archive was asked for
};

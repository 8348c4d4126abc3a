#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"
#include "platform/Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ASCService;
class Defaults;
class Notifier;

// The screen model of the crashes screen. For every app of the account it
// reads the three newest builds with their diagnostic signatures of the
// chosen type, and the app's crash figures from the "App Crashes" analytics
// report, which counts crashes per app version: a build's total is its
// version's total. After each load it hands the totals no check has seen to
// the spike check.
class CrashesModel : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, loading, ok, error };
    enum class Severity { unknown, none, low, high };   // unknown, 0, under 10, 10 or more

    struct Row {
        ASC::BuildCrashStats build;
        std::optional<qint64> crashes;   // the version's total; none when it couldn't be read
        QString unavailableReason;       // why `crashes` is none
        QStringList sharedWith;          // build numbers of the app's other listed builds of the same version
        bool operator==(const Row &) const = default;
    };
    struct AppProblem {
        QString appName;
        QString description;
        bool operator==(const AppProblem &) const = default;
    };
    struct Tiles {
        // Each app version counted once. None when no figure was read although
        // there was something to read (builds whose figures are unknown, apps
        // that couldn't be read): unknown, not zero.
        std::optional<qint64> totalCrashes;
        std::optional<int> affectedBuilds;
        bool partial = false;   // some build's figure or some app is unknown: the totals may be low
        // The highest signature weight; none when no build's figures were read.
        std::optional<double> topSignature;
        int appsTracked = 0;
    };
    struct Options {
        QUrl ascBase;                     // empty: the App Store Connect API
        bool loopbackFilesAllowed = false;   // report files over plain http on 127.0.0.1 (tests)
        Defaults *defaults = nullptr;
        Notifier *notifier = nullptr;
        const Clock *clock = nullptr;
    };

    static constexpr int reportDays = 30;
    static constexpr int visibleSignatures = 12;

    explicit CrashesModel(QObject *parent = nullptr);
    explicit CrashesModel(Options options, QObject *parent = nullptr);
    ~CrashesModel() override;

    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    // In fetch order: apps in list order, each app's builds newest first.
    const QList<Row> &rows() const { return m_rows; }
    // Newest upload first, undated builds last; equal dates keep fetch order.
    QList<Row> sortedRows() const;
    // Apps whose builds, signatures or crash report couldn't be read.
    const QList<AppProblem> &problems() const { return m_problems; }
    Tiles tiles() const;

    ASC::DiagnosticType diagnosticType() const { return m_type; }
    void setDiagnosticType(ASC::DiagnosticType type);
    bool spikeAlertsEnabled() const;
    void setSpikeAlertsEnabled(bool enabled);
    std::optional<QString> expandedBuildID() const { return m_expanded; }
    void toggleExpanded(const QString &buildID);

    // Reads the apps' figures in list order, each app's rows shown (and kept
    // for KeptAnswers::freshSeconds, per account, type and app) as its answer
    // arrives; an app that couldn't be read is named in problems() and not
    // kept. The app list is one read a moment ago (ASCService::listAppsReusing)
    // unless `force` (Refresh, Retry). Without `force`, the apps read less than
    // freshSeconds ago (by any model, also by a load that was left mid-way)
    // are shown at once and not asked again, and a load already running is
    // left alone; a later load supersedes an earlier one, which then shows
    // nothing more. Once App Store Connect refuses a request for too many
    // requests, no further app is asked and the load fails with that refusal.
    // A load publishes nothing once the credentials' lease is revoked. The
    // spike check at the end compares the figures no check has seen yet.
    QCoro::Task<> load(ASCCredentials credentials, bool force);
    // Forgets the rows, problems and error of credentials that were replaced
    // or cleared (their lease revoked, so a load under way for them publishes
    // nothing). Its requests end with the service (a report file being read
    // stops where it is).
    void clear();

    static Severity severity(const Row &row);
    static QString summary(const Row &row);
    static QString signatureCount(qsizetype count);   // "1 signature", "3 signatures"
    static QString typeTitle(ASC::DiagnosticType type);   // "Hangs", "Launches", "Disk writes"
    // The heading of an expanded build's list: "Top hang signatures", …
    static QString signatureHeading(ASC::DiagnosticType type);
    static QString unavailableText(int availability);

Q_SIGNALS:
    void changed();
    void expandedChanged();
    void diagnosticTypeChanged();

private:
    Defaults &defaults() const;
    const Clock &clock() const;
    std::unique_ptr<ASCService> makeService() const;
    void setStatus(Status status, QString message = {});

    Options m_options;
    std::unique_ptr<ASCService> m_service;
    quint64 m_generation = 0;   // the newest load's: an older one (same account) publishes nothing
    Status m_status = Status::idle;
    QString m_errorMessage;
    QList<Row> m_rows;
    QList<AppProblem> m_problems;
    ASC::DiagnosticType m_type = ASC::DiagnosticType::hangs;
    std::optional<QString> m_expanded;
};

#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "platform/Clock.h"
#include "connect/UnansweredWrite.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ASCError;
class ASCService;

// The conversion funnel screen's state: the apps, the chosen app, the daily
// impressions, product page views and downloads of its newest 30 days of
// analytics reports, the report status, and the exports' texts.
class ConversionFunnelModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl ascBase;
        bool loopbackFilesAllowed = false;   // report files over plain http on 127.0.0.1 (tests)
        const Clock *clock = nullptr;
    };
    struct Totals {
        qint64 impressions = 0, pageViews = 0, downloads = 0;
        double pageRate = 0, conversionRate = 0, overallRate = 0;   // fractions; 0 for a zero denominator
    };

    // Where the list of apps stands: not asked for (no credentials), loading,
    // read, or failed (the status says why).
    enum class AppsState { idle, loading, loaded, failed };

    static constexpr int days = 30;
    static const QString requestedMessage;
    // Before a second press's read.
    static const QString readingMessage;
    // A request App Store Connect didn't answer: while it is read back, between
    // reads that don't find it.
    // `answer` as UnansweredWrite::noAnswerText says it ("App Store Connect answered HTTP 502 (Bad Gateway)").
    static QString mayHaveRequestedMessage(const QString &answer);
    static QString notRequestedYetMessage(const ASCError &failure, std::chrono::milliseconds wait);
    // "enable analytics reports", as the question names the request (with its app: "… for
    // Pebble Journal", attemptOf); "your report request", as the watch's lines do.
    static const QString attemptText;
    static const QString watchedWhat;

    explicit ConversionFunnelModel(QObject *parent = nullptr);
    explicit ConversionFunnelModel(Options options, QObject *parent = nullptr);
    ~ConversionFunnelModel() override;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selected; }
    const QList<ASC::AnalyticsFunnelPoint> &points() const { return m_points; }
    std::optional<QString> status() const { return m_status; }
    // The status is the line of the app's request held (heldLine), which no press asked for just then.
    bool statusIsHeld() const { return m_status && m_status == m_heldLine; }
    QString providerStatus() const { return m_providerStatus; }
    bool isLoading() const { return m_isLoading; }
    AppsState appsState() const { return m_appsState; }
    // The status is the failure of the last load (the apps or the funnel): the screen offers Retry.
    bool canRetry() const { return m_loadFailed; }
    bool isCreatingRequest() const { return m_isCreatingRequest; }
    // The press of Enable only reads yet (a request never confirmed is read first): its button says "Reading…".
    bool readsFirst() const { return m_isCreatingRequest && m_readsFirst; }
    std::optional<QDateTime> lastRefreshed() const { return m_lastRefreshed; }
    const Clock &clock() const { return m_clock; }
    // How many report files of the last load couldn't be read, and how many could.
    int segmentsFailed() const { return m_segmentsFailed; }
    int segmentsRead() const { return m_segmentsRead; }
    // "3 of 40 report files couldn't be read: these figures are incomplete.", or empty.
    QString incompleteNote() const;

    // The app's name, or `fallback` when the selection isn't among the apps.
    QString selectedAppName(const QString &fallback) const;
    Totals totals() const { return totals(m_points); }
    static Totals totals(const QList<ASC::AnalyticsFunnelPoint> &points);

    // Choosing another app drops the figures and statuses of the previous one at once.
    void select(const QString &appID);
    // The list is one read a moment ago (ASCService::listAppsReusing) unless `readAnew`.
    QCoro::Task<> loadApps(ASCCredentials credentials, bool readAnew = false);
    QCoro::Task<> loadFunnel(ASCCredentials credentials);
    // Asks App Store Connect to start the reports of `appID`, the app the
    // Enable button was drawn for: only while it is still the chosen app and
    // its funnel, loaded and not loading, has no report request. A request
    // App Store Connect didn't answer settles (UnansweredWrite) on the app's
    // report requests read back, isCreatingRequest() holding meanwhile, and
    // is watched after; the next press of one not known to be made reads
    // first and asks before it sends again.
    QCoro::Task<> enableReports(QString appID, ASCCredentials credentials);
    // Forgets the apps, choice, figures and status of the credentials in use.
    // What is under way stops: its requests end (a report file being read
    // stops where it is), and it publishes nothing, the enable-reports answer
    // included.
    void clear();

    // The daily figures as CSV: a header line, then one line per day, joined by "\n".
    static QString csvText(const QList<ASC::AnalyticsFunnelPoint> &points);
    QString csvText() const { return csvText(m_points); }
    // "Conversion Funnel <app>.png", "Conversion Funnel Tolvaren.png" without
    // an app; one file name of at most 255 bytes whatever the app's name.
    QString imageFileName() const { return exportFileName(QStringLiteral(".png")); }
    // The same name ending in ".csv".
    QString csvFileName() const { return exportFileName(QStringLiteral(".csv")); }

Q_SIGNALS:
    void changed();

private:
    void followApps(const QList<ASCApp> &apps);
    void publish();
    std::unique_ptr<ASCService> makeService() const;
    QString exportFileName(const QString &extension) const;
    // Sends the request and, unanswered, settles it; made or not as far as known.
    QCoro::Task<UnansweredWrite::Held> sendRequest(QString appID, ASCCredentials credentials);
    // Made when the app has an ongoing report request.
    static QCoro::Task<UnansweredWrite::Held> requested(ASCService &service, QString appID, ASCCredentials credentials);
    static QString requestKey(const QString &appID) { return QStringLiteral("reports:") + appID; }
    // "enable analytics reports for Pebble Journal".
    QString attemptOf(const QString &appID) const;
    // "your report request for Pebble Journal": a request kept from a press the screen
    // no longer holds (an earlier visit or run), as its line names it.
    QString heldWhat(const QString &appID) const;
    // `words` and " for <the app's name>", when the list names it.
    QString forApp(const QString &words, const QString &appID) const;
    // `requested` with the model's service, a failure kept in `failure` (which outlives the reads).
    UnansweredWrite::Read requestReader(QString appID, ASCCredentials credentials, std::optional<QString> *failure);
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // A watched request found made or given up: the line says so.
    void watchedChanged(const QString &account, const QString &key);
    // The status line, while `appID` is still the chosen app.
    void say(const QString &appID, const QString &line);
    // What the status says, with nothing else to say, of the chosen app's
    // request that went unanswered ("App Store Connect doesn't show your
    // report request yet; … until 14:12.", found, ran out, or kept from before
    // the last quit): a visit later, or the app picked again, shows it too,
    // and the line follows its watch.
    std::optional<QString> heldLine() const;
    void sayHeld();

    Options m_options;
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    quint64 m_generation = 0;
    quint64 m_appsGeneration = 0;
    quint64 m_accountGeneration = 0;   // bumped by clear()

    QList<ASCApp> m_apps;
    // The account whose list m_apps is: a newer read of it is followed.
    std::optional<ASCCredentials> m_listedFor;
    std::optional<QString> m_selected;
    QList<ASC::AnalyticsFunnelPoint> m_points;
    std::optional<QString> m_status;
    QString m_providerStatus;
    bool m_isLoading = false;
    AppsState m_appsState = AppsState::idle;
    bool m_loadFailed = false;
    bool m_isCreatingRequest = false;
    bool m_readsFirst = false;
    struct Watched {
        QString account, appID;
        quint64 accountGeneration = 0;
    };
    QHash<QString, Watched> m_watched;   // the requests this screen handed to the watch, by key
    QString m_account;                   // the account of the last funnel load (UnansweredWrite::accountOf)
    std::optional<QString> m_heldLine;   // the line of heldLine on show, which a newer one replaces
    std::optional<QDateTime> m_lastRefreshed;
    int m_segmentsFailed = 0;
    int m_segmentsRead = 0;
};

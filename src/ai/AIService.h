#pragma once

#include "ai/AIAvailability.h"
#include "ai/AIEndpoint.h"
#include "ai/AIError.h"
#include "ai/GenerationResults.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class Defaults;
class QTimer;

// The gateway to the on-device language model: an OpenAI-compatible
// chat-completions server on this computer (AIEndpoint). It tells a screen
// whether the model can be used and why not, and offers one method per kind
// of generated text. Every generation is a fresh conversation: the method's
// instructions as the system message and its prompt as the user message, one
// answer, nothing kept. Structured answers are requested with the result
// type's JSON schema as the response format and decoded strictly.
//
// Each screen creates its own service. Creating it never blocks: it starts
// from the last known availability of its endpoint and starts a fresh check
// of the model list. Every check of its endpoint that ends, whoever started
// it (the settings' connection test too), updates its availability. A service
// made over the settings follows them: when the address or the model changes
// there, it asks the new endpoint from then on, starts from that endpoint's
// last known availability and checks it again, so an open screen follows at
// once. When the service is destroyed, its requests still running are aborted
// and their callers get AIError::Kind::Cancelled.
class AIService : public QObject {
    Q_OBJECT
public:
    // Prompt inputs passed by the callers, one record per list entry.
    struct KeywordInfo {
        QString term;
        qint64 difficulty = 0;
        qint64 opportunity = 0;
        // None when no popularity figure was measured for the term: the line
        // then leaves popularity out rather than sending another figure as one.
        std::optional<qint64> popularity;
    };
    struct AuditCompetitor {
        QString name;
        QString subtitle;
        QString description;
    };
    struct GapCompetitor {
        QString name;
        QString version;
        double price = 0;   // 0 for a free app
        qint64 screenshots = 0;
        QString description;
        QString releaseNotes;
    };
    struct ParityCompetitor {
        QString name;
        QString ocrText;
    };
    struct ReviewInfo {
        qint64 rating = 0;
        QString title;
        QString body;
        QString locale;   // the review's territory code, e.g. USA
    };

    // A generation ends after this long in all, however steadily the server
    // sends, and an answer larger than answerLimit is refused unread.
    static constexpr std::chrono::seconds defaultRequestTimeout{180};
    static constexpr qint64 answerLimit = 2ll << 20;
    // Inputs the model cannot take whole. A longer git log is cut at a line
    // (gitLogNotice() says so); a longer page is refused rather than cut.
    static constexpr int gitLogLimit = 12000;
    static constexpr int legalHTMLLimit = 16000;
    // A new endpoint of the settings is checked once its address has kept still
    // this long, so an address typed key by key is not checked at every key.
    static constexpr std::chrono::milliseconds settingsPause{300};

    // The endpoint of the settings (Defaults::shared(), or the given ones), followed as it changes.
    explicit AIService(QObject *parent = nullptr);
    explicit AIService(Defaults &settings, QObject *parent = nullptr);
    // Always this endpoint.
    explicit AIService(AIEndpoint endpoint, QObject *parent = nullptr);
    ~AIService() override;

    AIEndpoint endpoint() const { return m_endpoint; }
    AIAvailability availability() const { return m_availability; }
    bool isAvailabilityChecked() const { return m_checked; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    // Listing copy.
    QCoro::Task<QString> generateSubtitle(QString appName, QString context);
    QCoro::Task<KeywordList> suggestKeywords(QString appName, QString description, QString existingKeywords);
    QCoro::Task<QString> generatePromoText(QString appName, QString context);
    QCoro::Task<QString> generateDescription(QString appName, QString pitch);
    QCoro::Task<HeadlinePair> generateScreenshotHeadline(QString appName, QString subject);
    QCoro::Task<HeadlinePair> headlineFromScreenshotText(QString appName, QString ocrText);
    QCoro::Task<EventCopy> generateEventCopy(QString appName, QString referenceName, QString badge, QString purpose,
                                             QString purchaseRequirement, QString targetLocale);
    QCoro::Task<QString> translateKeywordToEnglish(QString keyword, QString country);

    // Analyses and summaries.
    QCoro::Task<AsoAuditReport> auditListing(QString appName, QString subtitle, QString keywords, QString description,
                                             QString promoText, QList<KeywordInfo> savedKeywords,
                                             QList<AuditCompetitor> competitors);
    QCoro::Task<CompetitorGapAnalysis> analyzeCompetitorGaps(QString myName, QString mySubtitle, QString myDescription,
                                                             QString myKeywords, QList<GapCompetitor> competitors);
    QCoro::Task<FeatureParityResult> buildFeatureParity(QString myName, QString myDescription,
                                                        QList<ParityCompetitor> competitors);
    QCoro::Task<CompetitorScreenshotInsights> analyzeCompetitorScreenshots(QString competitorName, QString ocrText);
    QCoro::Task<CompetitorWeekDigest> digestCompetitorWeek(QString changes);
    QCoro::Task<ReviewWeeklySummary> summarizeReviews(QString appName, QList<ReviewInfo> reviews);

    // Text transformations.
    QCoro::Task<QString> releaseNotesFromGitLog(QString appName, QString gitLog, QString audience);
    QCoro::Task<QString> releaseNotesFromScreenshots(QString appName, QString beforeText, QString afterText);
    QCoro::Task<QString> draftReviewReply(QString appName, qint64 rating, QString title, QString body, QString territory);
    QCoro::Task<QString> translateReply(QString text, QString territory);
    QCoro::Task<QString> polishLegalHTML(QString html);

    // A structured generation of any result type, for the screens that ask
    // for one directly (the translate sheets, the campaign planner).
    template <typename T>
    QCoro::Task<T> generate(QString instructions, QString prompt);
    // A plain-text answer under the caller's own instructions, as the model
    // wrote it (no trimming), for screens that phrase their question themselves.
    QCoro::Task<QString> generateText(QString instructions, QString prompt);
    // One turn of a conversation: the prompts and answers before it are sent
    // along, so the model answers with them in mind.
    struct Exchange {
        QString prompt;
        QString answer;
    };
    QCoro::Task<QString> generateText(QString instructions, QList<Exchange> earlier, QString prompt);

    // Tidies a short text answer: trimmed, one plain double quote removed at
    // each end, cut to `limit` user-perceived characters.
    static QString cleanOutput(const QString &text, int limit);

    // Prompt lines.
    static QString keywordLine(const KeywordInfo &keyword);
    static QString competitorBlock(int index, const AuditCompetitor &competitor);
    static QString ocrBlock(int index, const ParityCompetitor &competitor);
    static QStringList reviewLines(const QList<ReviewInfo> &reviews);
    static QString priceText(double price);

    // The note a screen shows when releaseNotesFromGitLog() will use only part
    // of the log; empty when the whole log fits.
    static QString gitLogNotice(const QString &gitLog);
    static QString cappedGitLog(const QString &gitLog);

Q_SIGNALS:
    void availabilityChanged();
    void availabilityChecked();

private:
    struct Shared;
    void setAvailability(const AIAvailability &availability);
    // Turns to the endpoint: its last known availability at once, a fresh check after settingsPause.
    void use(AIEndpoint endpoint);
    // Asks one question in a fresh conversation and returns the answer's text.
    QCoro::Task<QString> respond(QString instructions, QString prompt, QByteArray typeName = {}, QByteArray schema = {},
                                 QList<Exchange> earlier = {});

    AIEndpoint m_endpoint;
    QTimer *m_recheck = nullptr;   // the pause before a changed endpoint is checked
    AIAvailability m_availability;
    bool m_checked = false;
    std::chrono::milliseconds m_timeout = defaultRequestTimeout;
    qint64 m_answerLimit = answerLimit;
    std::shared_ptr<Shared> m_shared;
};

template <typename T>
QCoro::Task<T> AIService::generate(QString instructions, QString prompt) {
    const QString answer = co_await respond(std::move(instructions), std::move(prompt), T::typeName, Generable::schemaOf<T>());
    co_return Generable::decode<T>(answer.toUtf8());
}

/*
 * Writes and analyses App Store texts by pairing fixed instructions with a prompt built from the
 * caller's data and sending both to the model server. Methods with a text result await respond(),
 * which posts the request and sorts the outcome into an answer or an AIError; those with a
 * structured result await generate() with their result type. Beside this, the service tracks
 * whether its endpoint is usable: it listens to the shared probe, and a change in the settings
 * leads through use() to a new check. Requests under way share the network manager with the
 * service, so they can end in order after it is destroyed.
 */
#include "ai/AIService.h"

#include "ai/AIKeys.h"
#include "ai/LanguageNames.h"
#include "platform/Defaults.h"
#include "platform/Http.h"
#include "platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <charconv>

namespace {

// The instructions of each generation, exactly as the model reads them.
const QString subtitleInstructions = QStringLiteral("    You are an App Store copywriter. Write a single subtitle UNDER 30 characters.     No emoji. No quotes. Punchy verbs, real value, no fluff.");
const QString keywordsInstructions = QStringLiteral("    You are an ASO keyword strategist. Suggest concise keywords.");
// The limit named here is a request to the model; generatePromoText() cuts the answer at 170
// characters whatever comes back.
const QString promoInstructions = QStringLiteral("    You are an App Store promo-text writer. Write a single block of promo text UNDER 170 characters.     One paragraph. Lead with the win. No quotes, no hashtags.");
const QString descriptionInstructions = QStringLiteral("    You write App Store descriptions. Open with a one-line hook. Then a short paragraph     explaining the value. Then 4-6 feature bullets starting with a bold-style label and dash.     Finish with a one-line CTA. Keep it under 1500 chars.");
const QString headlineInstructions = QStringLiteral("    You write screenshot headlines for an iOS App Store gallery.     Headlines are short, vivid, benefit-led. No emoji.");
const QString ocrHeadlineInstructions = QStringLiteral("    You read OCR'd text from an app screenshot and write a punchy App Store screenshot     headline + subheadline. The headline is benefit-led (what the user gets), not literal.     Headline: short, vivid, 4-7 words, no period. Subheadline: 8-12 words, supports the headline.     No emoji. No quotation marks around the output.");
// Ends with a blank line and an indent because generateEventCopy() appends the language rule to
// it. The three character limits stated here are the ones that method cuts to afterwards, so
// change them in both places.
const QString eventInstructions = QStringLiteral("    You write App Store in-app event copy for an indie developer.\n    Tone: warm, energetic, specific. Never marketing fluff.\n    Hard character limits MUST be respected — Apple rejects copy that's even 1 char over.\n      - Event name: 30 chars max\n      - Short description: 50 chars max\n      - Long description: 120 chars max\n    Lead with the user's benefit, not the app's features. No emoji. No quotes.\n\n    Badge guidance — match the energy:\n      - LIVE_EVENT: time-bound, \"join us at\"\n      - PREMIERE: new content arrives now\n      - CHALLENGE: time-bound user activity\n      - COMPETITION: leaderboard, win something\n      - NEW_SEASON: refresh, new cycle\n      - MAJOR_UPDATE: significant new functionality\n      - SPECIAL_EVENT: sale, anniversary, themed\n\n    Purpose guidance — slant the copy:\n      - ATTRACT_NEW_USERS: assume reader doesn't have the app yet — sell the why\n      - KEEP_ACTIVE_USERS: assume they have it — sell the what's new\n      - BRING_BACK_LAPSED_USERS: hint at \"you'll want to come back for this\"\n      - APPROPRIATE_FOR_ALL_USERS: write to both audiences\n\n    ");
const QString translateKeywordInstructions = QStringLiteral("    You translate short App Store keywords into English. Return the English equivalent ONLY.\n    No quotes, no explanation. If the term is already English, return it unchanged.\n    Keep it 1-4 words. Lowercase.");
const QString auditInstructions = QStringLiteral("    You are a senior App Store Optimization auditor for indie iOS/macOS developers.\n    You write surgical, specific feedback — never vague platitudes.\n    Quote actual terms from the dev's listing and from competitors.\n    Score harshly: most indie listings deserve 50-75; reserve 85+ for genuinely sharp listings.\n    Each \"Quick Win\" must be a single concrete action, like \"Add 'todo' to the subtitle — it's in 4 of 5 competitor titles and your popularity index for it is 62.\"\n    Never recommend filler words (\"app\", \"best\", \"free\"). Never recommend keyword stuffing.");
const QString gapInstructions = QStringLiteral("    You are a competitive analyst helping an indie developer position their app on the App Store.     Be specific and concrete — name actual features competitors offer or the developer offers.     Quick wins should be implementable in days. Risks should be actual market threats, not generic advice.     No corporate-speak. Use plain English. Each bullet is one short sentence.");
const QString parityInstructions = QStringLiteral("    You build feature-parity matrices for indie developers. Read the developer's app description     and each competitor's OCR'd screenshot text. Identify 10-15 DISTINCT features that span the     entire set. For each feature, list which competitors (1-based indices) mention it, and whether     the developer's app appears to have it. Features must be concrete noun phrases — not categories.     The insight should call out the most strategically interesting gap, in one sentence.");
const QString screenshotInstructions = QStringLiteral("    You analyze App Store screenshots (provided as OCR'd text) to help an indie developer     understand what features and themes their competitors highlight. Be specific — copy actual     headlines/taglines verbatim into the `headlines` field. Features should be concrete noun phrases     (e.g. \"Cloud sync\", \"Dark mode\", \"AI summaries\"). No corporate-speak.");
const QString digestInstructions = QStringLiteral("    You analyze multiple competitor change-logs for an indie developer. Identify themes across     competitors, not per-competitor recaps. Be concrete and useful.");
const QString reviewSummaryInstructions = QStringLiteral("    You analyze recent App Store reviews to help an indie developer understand what users are saying.     Be concise, specific, and honest. Use plain English. No emoji. No marketing fluff.");
const QString screenshotNotesInstructions = QStringLiteral("    You analyze two app screenshots (described via OCR'd text) and produce user-facing release notes     highlighting what changed visually or functionally. Be concrete: mention specific UI labels,     new buttons, removed elements, renamed sections. No internal jargon.     Format: short headline, then 3-5 bullets starting with action verbs.");
// Left open at the end: draftReviewReply() appends the sentence that sets the language of the
// reply.
const QString replyInstructions = QStringLiteral("    You write App Store review responses for an indie developer.\n    Tone: warm, human, concise (2-4 sentences). Never use emoji or marketing fluff.\n    Always acknowledge something specific from the review.\n    For 1–2 stars: empathize first, take responsibility, invite the reviewer to email support so you can help.\n    For 3 stars: thank them, address the concern, ask what would push it to 5.\n    For 4–5 stars: thank them genuinely and tease what's coming next. Never apologize when there's nothing to apologize for.\n\n    ");
const QString legalInstructions = QStringLiteral("    You are an editor polishing legal/privacy text for clarity and warm-but-professional tone.     Rules: KEEP the same HTML structure and tags. KEEP every heading and section.     Only refine the body sentences for plain English, brevity, and warmth.     Don't add new claims. Don't remove disclosures. Output VALID HTML only — no preamble.");
// Split in two because the audience stands between the halves: releaseNotesFromGitLog() joins
// head, audience and tail, so the spaces and the full stop at the seam matter.
const QString gitLogInstructionsHead = QStringLiteral("    You translate raw git commit logs into App Store-ready \"What's New\" release notes.     Use plain English, short sentences, user-benefit focused. No commit hashes, no \"refactor\", no internals.     Audience: ");
const QString gitLogInstructionsTail = QStringLiteral(".     Format: short hook on first line, then 3-6 bullet points starting with action verbs (Added, Fixed, Improved, Faster).     Skip merge commits, version bumps, dependency updates, and tooling-only changes. Under 4000 chars.");

const QString dash = QStringLiteral("—");

// Only a value without a single character counts as empty; one made of spaces goes into the prompt
// as it is.
QString orPlaceholder(const QString &value, const QString &placeholder) { return value.isEmpty() ? placeholder : value; }

// The count is in graphemes, not in QString's UTF-16 units, so an emoji made of several units is
// kept or dropped whole. A caller that wants to know whether anything was cut compares the sizes
// of the two strings, not the size with the limit.
QString firstCharacters(const QString &text, int count) { return TextUnits::graphemePrefix(text, count); }

// Separator_Space takes in the no-break space as well as the ordinary one. A tab is a control
// character in Unicode and needs its own test; line breaks match neither.
bool isSpaceOrTab(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// Trims spaces and tabs, not line breaks, from both ends.
QString trimSpacesAndTabs(const QString &text) {
    // The range is half-open, and both loops stop when it is empty, so a text of blanks alone
    // gives an empty string instead of reading past an end.
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text.at(start))) ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

}

// Owned jointly by the service and by each respond() call under way, so the manager and the flag
// stay valid if the service is destroyed while an answer is awaited. The last owner to go frees
// them.
struct AIService::Shared {
    // Deleted later: the last owner may be a request whose reply is still emitting.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> network{
        new QNetworkAccessManager, [](QNetworkAccessManager *n) { n->deleteLater(); }};
    // Set by the destructor and read by respond() after its wait, when the service itself may no
    // longer exist to be asked.
    bool cancelled = false;
};

AIService::AIService(QObject *parent) : AIService(Defaults::shared(), parent) {}

// Follows the settings for as long as the service lives, while the constructor that takes an
// endpoint stays with the one it was given. That constructor runs first, so the first check has
// already been requested when the timer is made.
AIService::AIService(Defaults &settings, QObject *parent) : AIService(AIEndpoint::fromDefaults(settings), parent) {
    // Starting a timer that is already running begins its pause again. A burst of changes, such as
    // an address being typed or address and model saved together, therefore ends in one check,
    // settingsPause after the last change.
    m_recheck = new QTimer(this);
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(settingsPause);
    // The endpoint is read when the pause ends, not when it began, so the check asks the latest
    // one.
    connect(m_recheck, &QTimer::timeout, this, [this] { AIAvailabilityProbe::shared().start(m_endpoint); });
    // The connection ends with whichever of the two objects goes first, so the captured reference
    // to the settings isn't used after they are gone.
    connect(&settings, &Defaults::changed, this, [this, &settings](const QString &key) {
        if (key == AIKeys::endpoint.name || key == AIKeys::model.name) use(AIEndpoint::fromDefaults(settings));
    });
}

AIService::AIService(AIEndpoint endpoint, QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->network->setProxy(QNetworkProxy::NoProxy);   // loopback only, never through a proxy
    auto &probe = AIAvailabilityProbe::shared();
    // Connected before start() is called below, so that the result of the check can't be missed.
    // The probe is shared: its signal reaches this service for checks that others started too.
    connect(&probe, &AIAvailabilityProbe::finished, this, [this](const QString &endpointKey, const AIAvailability &availability) {
        if (endpointKey != m_endpoint.key()) return;   // a check of an endpoint this service no longer asks
        // The flag and the availability are both in place before a signal goes out, so a slot that
        // queries the service sees the finished state.
        m_checked = true;
        setAvailability(availability);
        // Sent even if the answer is the same as before, a case in which setAvailability() stays
        // silent. Whoever waits for a check to end needs this signal, not availabilityChanged().
        Q_EMIT availabilityChecked();
    });
    m_endpoint = std::move(endpoint);
    // Assigned directly, without a signal, since nobody can be connected to a service still under
    // construction. With nothing cached, the default stands: unavailable, still being checked.
    if (const auto cached = probe.cached(m_endpoint)) m_availability = *cached;
    // Asked for even when a cached answer was found, because the server may have started or
    // stopped since then.
    probe.start(m_endpoint);
}

// Moves the service to another endpoint. It shows the probe's last answer for that endpoint, or
// the still-checking state if there is none, and leaves the new check to the timer. It needs
// m_recheck, which the constructor that follows the settings creates.
void AIService::use(AIEndpoint endpoint) {
    // A settings change can leave the endpoint as it was, for example when a space is added after
    // the address, which fromDefaults() trims. The availability then stays and no check is
    // started.
    if (endpoint == m_endpoint) return;
    m_endpoint = std::move(endpoint);
    // Cleared before setAvailability(), whose signal may make a slot ask whether the new endpoint
    // has been checked.
    m_checked = false;
    setAvailability(AIAvailabilityProbe::shared().cached(m_endpoint).value_or(AIAvailability()));
    m_recheck->start();
}

// At the end, a use count of 1 means that no respond() call holds a copy of the shared state. The
// manager is then taken out of its unique_ptr with release() before it is deleted, so that the
// deleter doesn't call deleteLater() on an object that is already gone.
AIService::~AIService() {
    // Requests still running end as cancelled once this service is gone; the
    // abort is queued so that no caller resumes inside this destructor.
    m_shared->cancelled = true;
    // The manager is the parent of the replies it creates, so its children are the requests still
    // open.
    for (auto *reply : m_shared->network->findChildren<QNetworkReply *>()) {
        // The reply is the receiver of the queued call, so Qt drops the call if the reply is
        // deleted before the event loop reaches it.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    // With no request running, the connections close now rather than at the next event loop pass.
    if (m_shared.use_count() == 1) delete m_shared->network.release();
}

// Stores the value before it signals, so a slot reads the new one. Equality includes the reason:
// passing from one unavailable reason to another counts as a change, and the screens can update
// their sentence.
void AIService::setAvailability(const AIAvailability &availability) {
    if (availability == m_availability) return;
    m_availability = availability;
    Q_EMIT availabilityChanged();
}

// Sends one chat-completion request and returns the content of the first choice, untrimmed. An
// empty schema means a free-text answer, and typeName is then ignored. The parameters are taken by
// value because the coroutine goes on after the calling expression has ended, when references to
// temporaries would dangle.
QCoro::Task<QString> AIService::respond(QString instructions, QString prompt, QByteArray typeName, QByteArray schema,
                                        QList<Exchange> earlier) {
    // Everything the request needs is copied first: the service may be gone when the answer comes.
    const auto shared = m_shared;
    const auto endpoint = m_endpoint;
    const auto timeout = m_timeout;
    const auto answerBytes = m_answerLimit;
    // Tested for each request, whatever the availability says. The reverse holds too: a call made
    // while the service counts as unavailable is still sent if its address is on this computer.
    if (!endpoint.isLoopback()) throw AIError::notLoopback();

    using Generable::JsonText::string;
    using Generable::JsonText::object;
    // The values in this list are finished JSON text. That is why user text passes through
    // string() first, while fixed words such as system carry their own quotes, and true and false
    // have none.
    QList<QPair<QByteArray, QByteArray>> body;
    const auto model = AIAvailabilityProbe::shared().modelFor(endpoint);
    // The name is empty when none is configured and no list from the server is known yet. The
    // field is then left out, rather than sent as an empty name.
    if (!model.isEmpty()) body.append(qMakePair(QByteArray("model"), string(model)));
    // The order is that of the conversation: the instructions, each earlier prompt followed by its
    // answer, then the new prompt. Two earlier exchanges make 1 + 2 × 2 + 1 = 6 messages.
    QList<QByteArray> messages{object({{"role", "\"system\""}, {"content", string(instructions)}})};
    for (const auto &exchange : earlier) {
        messages.append(object({{"role", "\"user\""}, {"content", string(exchange.prompt)}}));
        messages.append(object({{"role", "\"assistant\""}, {"content", string(exchange.answer)}}));
    }
    messages.append(object({{"role", "\"user\""}, {"content", string(prompt)}}));
    body.append(qMakePair(QByteArray("messages"), Generable::JsonText::array(messages)));
    // The schema is JSON already and goes in as it stands, while the type name is plain text and
    // has to be quoted. The strict flag asks the server to hold the answer to the schema.
    if (!schema.isEmpty()) {
        body.append(qMakePair(QByteArray("response_format"),
                     object({{"type", "\"json_schema\""},
                             {"json_schema", object({{"name", string(QString::fromLatin1(typeName))}, {"schema", schema}, {"strict", "true"}})}})));
    }
    // Without streaming the answer is one complete JSON document, which the parsing below depends
    // on.
    body.append(qMakePair(QByteArray("stream"), QByteArray("false")));

    const auto url = Http::resolve(endpoint.baseUrl, QStringLiteral("/chat/completions"));
    auto request = Http::makeRequest(url, timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Redirects aren't followed, because the loopback test covered this address and not one that a
    // redirect may name. A 3xx answer ends below as an HTTP error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The coroutine is suspended here until the request ends. Code after this line may use the
    // parameters and the copies made above, but no member of the service.
    const auto response = co_await Http::send(*shared->network, request, "POST", object(body), {timeout, answerBytes});

    // These tests come before answered() so that a cancelled or oversized request is reported as
    // what it is, and not as a server that can't be reached.
    if (shared->cancelled || response.cancelled) throw AIError::cancelled();
    if (response.tooLarge) throw AIError::tooLarge(answerBytes);
    if (!response.answered()) {
        // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and a timeout of 300 ms is
        // reported as 1 second rather than 0.
        if (response.timedOut) throw AIError::timedOut(static_cast<int>((timeout.count() + 999) / 1000));
        throw AIError::unreachable(endpoint.baseUrl.toString(), response.errorString);
    }
    if (!response.isSuccess()) throw AIError::http(response.status, Http::bodyExcerpt(response.body));

    // {"choices":[{"message":{"content":"…"},"finish_reason":"stop"}]}
    const auto document = QJsonDocument::fromJson(response.body);
    // Qt's JSON calls give an empty value for a body that isn't JSON, isn't an object or has no
    // choices array, so the one test for an empty array covers all three.
    const auto choices = document.object().value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty()) throw AIError::badResponse();
    const auto choice = choices.first().toObject();
    // An answer that ran into the length limit is only the start of one: no partial result.
    if (choice.value(QStringLiteral("finish_reason")).toString() == QLatin1String("length")) throw AIError::cutOff();
    const auto message = choice.value(QStringLiteral("message")).toObject();
    const auto content = message.value(QStringLiteral("content"));
    // An empty string counts as an answer too and is returned as such; a missing or null content
    // goes on to the refusal.
    if (content.isString()) co_return content.toString();
    // Looked at after the content, so a refusal counts only if the message has no text. A message
    // with neither is a bad response.
    const auto refusal = message.value(QStringLiteral("refusal"));
    if (refusal.isString() && !refusal.toString().isEmpty()) throw AIError::refused(refusal.toString());
    throw AIError::badResponse();
}

// MARK: - Cleaning and prompt lines

QString AIService::cleanOutput(const QString &text, int limit) {
    // The quotes are removed after trimming, or white space around them would hide them, and
    // before the count, so that they don't use up the limit. Each end is tested by itself, so a
    // single stray quote goes as well.
    QString cleaned = text.trimmed();
    if (cleaned.startsWith(QLatin1Char('"'))) cleaned.remove(0, 1);
    if (cleaned.endsWith(QLatin1Char('"'))) cleaned.chop(1);
    // The prefix is found without counting the rest: a long answer is about to be cut anyway.
    const QString head = firstCharacters(cleaned, limit);
    // Equal sizes mean that the prefix is the whole text, and nothing has to be cut.
    if (head.size() == cleaned.size()) return cleaned;
    // The cut can fall just after a word and leave a blank: "Plan meals fast" cut at 11 is "Plan
    // meals " and comes out as "Plan meals".
    return trimSpacesAndTabs(head);
}

QString AIService::keywordLine(const KeywordInfo &keyword) {
    // An unknown popularity is left out of the line; printed as 0 it would read to the model as a
    // very low score.
    if (!keyword.popularity) {
        return QStringLiteral("  - %1: difficulty %2, opportunity %3")
            .arg(keyword.term, QString::number(keyword.difficulty), QString::number(keyword.opportunity));
    }
    // All values go into one arg() call, here and above, so a term that contains %2 keeps it
    // instead of having it replaced by a figure.
    return QStringLiteral("  - %1: popularity %2, difficulty %3, opportunity %4")
        .arg(keyword.term, QString::number(*keyword.popularity), QString::number(keyword.difficulty), QString::number(keyword.opportunity));
}

QString AIService::competitorBlock(int index, const AuditCompetitor &competitor) {
    QString block = QStringLiteral("Competitor ") + QString::number(index + 1) + QStringLiteral(": ") + competitor.name;
    block += QStringLiteral("\n  Subtitle: ") + competitor.subtitle;
    block += QStringLiteral("\n  Description (first 600 chars): ") + firstCharacters(competitor.description, 600);
    return block;
}

// The index counts from 0 but the label from 1, because parityInstructions asks for 1-based
// indices: index 0 is shown as [Competitor 1].
QString AIService::ocrBlock(int index, const ParityCompetitor &competitor) {
    QString block = QStringLiteral("[Competitor ") + QString::number(index + 1) + QStringLiteral("] ") + competitor.name + QLatin1Char('\n');
    block += competitor.ocrText.isEmpty() ? QStringLiteral("(no text extracted)") : firstCharacters(competitor.ocrText, 2000);
    return block;
}

QStringList AIService::reviewLines(const QList<ReviewInfo> &reviews) {
    QStringList lines;
    for (qsizetype i = 0; i < reviews.size(); ++i) {
        const auto &r = reviews[i];
        // A review reads, for example, "[1] (4/5, en-US) Handy: Saves me time".
        lines.append(QStringLiteral("[") + QString::number(i + 1) + QStringLiteral("] (") + QString::number(r.rating) +
                     QStringLiteral("/5, ") + r.locale + QStringLiteral(") ") + r.title + QStringLiteral(": ") + r.body);
    }
    return lines;
}

QString AIService::priceText(double price) {
    // Written as a negation so that NaN, which fails each comparison, gives Free along with zero
    // and negative prices.
    if (!(price > 0)) return QStringLiteral("Free");
    // The shortest decimal that reads back as the same double, with at least one digit after the point.
    char buffer[400];
    // Fixed notation keeps an exponent out of the text. Even the largest and the smallest double
    // need fewer than 330 characters this way, so the buffer is big enough and the error code
    // isn't looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
    QString digits = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole number comes without a point: 4.0 is written as "4" and ends as "$4.0", while 4.99
    // gives "$4.99".
    if (!digits.contains(QLatin1Char('.'))) digits += QStringLiteral(".0");
    return QStringLiteral("$") + digits;
}

QString AIService::cappedGitLog(const QString &gitLog) {
    // Newest commits come first: keep the head of the log, ending at a whole line.
    QString head = firstCharacters(gitLog, gitLogLimit);
    if (head.size() == gitLog.size()) return gitLog;
    const auto lastBreak = head.lastIndexOf(QLatin1Char('\n'));
    // Without a line break in the head, or with one only at its very start, the log is cut in the
    // middle of a line; cutting at position 0 would leave nothing to send.
    if (lastBreak > 0) head.truncate(lastBreak);
    return head;
}

QString AIService::gitLogNotice(const QString &gitLog) {
    // The same test as in cappedGitLog(), so that the notice appears exactly when the log is cut.
    // Its figure is the length after going back to a whole line and can be smaller than
    // gitLogLimit.
    if (firstCharacters(gitLog, gitLogLimit).size() == gitLog.size()) return {};
    // Shown beside the log from the moment it is read, before anything was sent.
    return QStringLiteral("The git log is long: Generate sends only its first %1 characters to the model.")
        .arg(TextUnits::graphemeCount(cappedGitLog(gitLog)));
}

// MARK: - Listing copy

QCoro::Task<QString> AIService::generateSubtitle(QString appName, QString context) {
    const QString prompt = QStringLiteral("App name: ") + appName + QStringLiteral("\nContext: ") + orPlaceholder(context, dash) +
                           QStringLiteral("\n\nReturn ONLY the subtitle text, nothing else.");
    const QString answer = co_await respond(subtitleInstructions, prompt);
    // The model may overshoot what it was asked for, so 30 is enforced here; the cut can fall
    // inside a word.
    co_return cleanOutput(answer, 30);
}

// Avoiding the existing keywords is left to the model: they are part of the prompt, and the
// returned list isn't compared with them here.
QCoro::Task<KeywordList> AIService::suggestKeywords(QString appName, QString description, QString existingKeywords) {
    const QString prompt = QStringLiteral("App: ") + appName + QStringLiteral("\nDescription: ") + orPlaceholder(description, dash) +
                           QStringLiteral("\nExisting keywords (avoid duplicates): ") + orPlaceholder(existingKeywords, dash);
    co_return co_await generate<KeywordList>(keywordsInstructions, prompt);
}

QCoro::Task<QString> AIService::generatePromoText(QString appName, QString context) {
    const QString prompt = QStringLiteral("App name: ") + appName + QStringLiteral("\nContext: ") + orPlaceholder(context, dash) +
                           QStringLiteral("\n\nReturn ONLY the promo text.");
    const QString answer = co_await respond(promoInstructions, prompt);
    co_return cleanOutput(answer, 170);
}

QCoro::Task<QString> AIService::generateDescription(QString appName, QString pitch) {
    const QString prompt = QStringLiteral("App name: ") + appName + QStringLiteral("\nElevator pitch / context: ") + orPlaceholder(pitch, dash);
    const QString answer = co_await respond(descriptionInstructions, prompt);
    // Only trimmed, because a description may rightly begin or end with a quotation mark, which
    // cleanOutput() would remove.
    co_return answer.trimmed();
}

QCoro::Task<HeadlinePair> AIService::generateScreenshotHeadline(QString appName, QString subject) {
    const QString prompt = QStringLiteral("App: ") + appName + QStringLiteral("\nScreenshot is about: ") +
                           orPlaceholder(subject, QStringLiteral("the main hero screen"));
    co_return co_await generate<HeadlinePair>(headlineInstructions, prompt);
}

QCoro::Task<HeadlinePair> AIService::headlineFromScreenshotText(QString appName, QString ocrText) {
    const QString prompt = QStringLiteral("App: ") + orPlaceholder(appName, QStringLiteral("(unnamed)")) +
                           QStringLiteral("\n\nUI text from the screenshot (OCR'd):\n") + orPlaceholder(ocrText, QStringLiteral("(no text)"));
    co_return co_await generate<HeadlinePair>(ocrHeadlineInstructions, prompt);
}

QCoro::Task<EventCopy> AIService::generateEventCopy(QString appName, QString referenceName, QString badge, QString purpose,
                                                    QString purchaseRequirement, QString targetLocale) {
    // When the locale has no known language name, the rule asks for English instead.
    const auto language = languageNameForLocale(targetLocale);
    const QString rule = language ? QStringLiteral("CRITICAL: Write the entire event copy in ") + *language + QStringLiteral(". Do NOT include English.")
                                  : QStringLiteral("Write the event copy in English.");
    const QString prompt = QStringLiteral("App: ") + appName + QStringLiteral("\nEvent reference (internal label): ") + referenceName +
                           QStringLiteral("\nBadge: ") + badge + QStringLiteral("\nAudience purpose: ") + purpose +
                           QStringLiteral("\nPurchase requirement: ") + purchaseRequirement + QStringLiteral("\nTarget locale: ") + targetLocale +
                           QStringLiteral("\n\nWrite the three fields. Be specific to this event. Return ONLY the structured fields.");
    const auto copy = co_await generate<EventCopy>(eventInstructions + rule, prompt);
    // An overlong field is shortened rather than refused, so the caller gets at most 30, 50 and
    // 120 characters whatever the model wrote.
    co_return EventCopy{firstCharacters(copy.name, 30), firstCharacters(copy.shortDescription, 50), firstCharacters(copy.longDescription, 120)};
}

QCoro::Task<QString> AIService::translateKeywordToEnglish(QString keyword, QString country) {
    // The prompt breaks off after "English:" so that the natural continuation is the term alone.
    const QString prompt = QStringLiteral("Country: ") + country.toUpper() + QStringLiteral("\nKeyword: ") + keyword + QStringLiteral("\nEnglish:");
    const QString answer = co_await respond(translateKeywordInstructions, prompt);
    // The instructions ask for one to four words; 60 characters is a backstop for an answer that
    // runs on.
    co_return cleanOutput(answer, 60);
}

// MARK: - Analyses and summaries

QCoro::Task<AsoAuditReport> AIService::auditListing(QString appName, QString subtitle, QString keywords, QString description,
                                                    QString promoText, QList<KeywordInfo> savedKeywords,
                                                    QList<AuditCompetitor> competitors) {
    QString keywordPart;
    if (savedKeywords.isEmpty()) {
        keywordPart = QStringLiteral("  (none saved yet)");
    } else {
        // Terms without a popularity figure go after those with one, in the order given.
        std::stable_sort(savedKeywords.begin(), savedKeywords.end(), [](const KeywordInfo &a, const KeywordInfo &b) {
            // A missing figure counts as -1 and so sorts below any real one: 40, none, 70 becomes
            // 70, 40, none. The list is this coroutine's own parameter, so the caller's order
            // isn't touched.
            return a.popularity.value_or(-1) > b.popularity.value_or(-1);
        });
        QStringList lines;
        // Cut after the sort, so the 15 lines are those with the highest popularity; mid() copes
        // with a shorter list.
        for (const auto &k : savedKeywords.mid(0, 15)) lines.append(keywordLine(k));
        keywordPart = lines.join(QLatin1Char('\n'));
    }
    // Looks at the whole list and not just at the lines shown. That agrees with them, since after
    // the sort the first line has a figure whenever any keyword does.
    const bool anyPopularity = std::any_of(savedKeywords.begin(), savedKeywords.end(), [](const KeywordInfo &k) { return k.popularity.has_value(); });
    // The heading tells the model what the order means. With no popularity at all the sort changed
    // nothing, and the list is announced as newest first, so the caller has to pass it in that
    // order.
    const QString keywordHeading = anyPopularity || savedKeywords.isEmpty()
                                       ? QStringLiteral("\n\nTOP SAVED KEYWORDS (popularity 5-100, difficulty 0-100, opportunity 0-100):\n")
                                       : QStringLiteral("\n\nSAVED KEYWORDS, NEWEST FIRST (difficulty 0-100, opportunity 0-100):\n");
    QString competitorPart;
    if (competitors.isEmpty()) {
        competitorPart = QStringLiteral("(no competitor data — work from listing + keyword data alone)");
    } else {
        QStringList blocks;
        // The first five are used as given, so the caller's order decides which competitors the
        // model sees.
        for (int i = 0; i < std::min<qsizetype>(5, competitors.size()); ++i) blocks.append(competitorBlock(i, competitors[i]));
        competitorPart = blocks.join(QStringLiteral("\n\n"));
    }
    // The descriptions are cut before they are joined, which keeps the closing request whole at
    // the end. Together they take at most 1500 + 5 × 600 = 4500 characters.
    const QString prompt = QStringLiteral("DEV'S LISTING:\nApp name: ") + appName + QStringLiteral("\nSubtitle: ") + subtitle +
                           QStringLiteral("\nKeywords field (100 chars): ") + keywords + QStringLiteral("\nPromotional text: ") + promoText +
                           QStringLiteral("\nDescription (first 1500 chars): ") + firstCharacters(description, 1500) +
                           keywordHeading + keywordPart +
                           QStringLiteral("\n\nCOMPETITIVE SET:\n") + competitorPart + QStringLiteral("\n\nAudit this listing.");
    co_return co_await generate<AsoAuditReport>(auditInstructions, prompt);
}

QCoro::Task<CompetitorGapAnalysis> AIService::analyzeCompetitorGaps(QString myName, QString mySubtitle, QString myDescription,
                                                                    QString myKeywords, QList<GapCompetitor> competitors) {
    QStringList blocks;
    // The number of competitors isn't capped here, so the prompt grows with the list: each adds up
    // to 800 + 400 = 1200 characters of description and release notes.
    for (qsizetype i = 0; i < competitors.size(); ++i) {
        const auto &c = competitors[i];
        const QString releaseText = c.releaseNotes.isEmpty() ? dash : firstCharacters(c.releaseNotes, 400);
        // The first line of a block reads, for example, "[Competitor 1] Name · v2.1 · $4.99 · 6
        // screenshots".
        blocks.append(QStringLiteral("[Competitor ") + QString::number(i + 1) + QStringLiteral("] ") + c.name + QStringLiteral(" · v") +
                      c.version + QStringLiteral(" · ") + priceText(c.price) + QStringLiteral(" · ") + QString::number(c.screenshots) +
                      QStringLiteral(" screenshots\nDescription: ") + firstCharacters(c.description, 800) + QStringLiteral("\nWhat's new: ") +
                      releaseText);
    }
    const QString prompt = QStringLiteral("MY APP: ") + orPlaceholder(myName, QStringLiteral("(unnamed)")) + QStringLiteral("\nSubtitle: ") +
                           orPlaceholder(mySubtitle, dash) + QStringLiteral("\nKeywords: ") + orPlaceholder(myKeywords, dash) +
                           QStringLiteral("\nDescription:\n") + orPlaceholder(firstCharacters(myDescription, 2000), dash) +
                           QStringLiteral("\n\nCOMPETITORS:\n") + blocks.join(QStringLiteral("\n\n")) +
                           QStringLiteral("\n\nIdentify gaps, differentiators, quick wins, risks, and recommend a one-sentence positioning.");
    co_return co_await generate<CompetitorGapAnalysis>(gapInstructions, prompt);
}

QCoro::Task<FeatureParityResult> AIService::buildFeatureParity(QString myName, QString myDescription, QList<ParityCompetitor> competitors) {
    QStringList blocks;
    // The position in this list is the number the model uses for a competitor in its answer. The
    // caller needs the same list, in the same order, to make sense of the result.
    for (qsizetype i = 0; i < competitors.size(); ++i) blocks.append(ocrBlock(static_cast<int>(i), competitors[i]));
    const QString prompt = QStringLiteral("MY APP: ") + orPlaceholder(myName, QStringLiteral("(unnamed)")) + QStringLiteral("\nDescription: ") +
                           orPlaceholder(firstCharacters(myDescription, 2000), QStringLiteral("(none)")) +
                           QStringLiteral("\n\nCOMPETITORS (with OCR'd screenshot text):\n") + blocks.join(QStringLiteral("\n\n"));
    co_return co_await generate<FeatureParityResult>(parityInstructions, prompt);
}

QCoro::Task<CompetitorScreenshotInsights> AIService::analyzeCompetitorScreenshots(QString competitorName, QString ocrText) {
    // The text goes in uncut, and the prompt states that each block is one screenshot, so the
    // caller has to separate the screenshots that way.
    const QString prompt = QStringLiteral("Competitor: ") + competitorName +
                           QStringLiteral("\n\nScreenshot OCR text (each block is one screenshot):\n") +
                           orPlaceholder(ocrText, QStringLiteral("(no text extracted)"));
    co_return co_await generate<CompetitorScreenshotInsights>(screenshotInstructions, prompt);
}

QCoro::Task<CompetitorWeekDigest> AIService::digestCompetitorWeek(QString changes) {
    // The seven days are a promise to the model that the caller has to keep: the changes are
    // passed on as they come, unfiltered by date.
    const QString prompt = QStringLiteral("Last 7 days of competitor changes:\n\n") + changes;
    co_return co_await generate<CompetitorWeekDigest>(digestInstructions, prompt);
}

QCoro::Task<ReviewWeeklySummary> AIService::summarizeReviews(QString appName, QList<ReviewInfo> reviews) {
    // The count is that of the whole list, while at most 60 reviews follow: with 75 reviews the
    // prompt says 75 and lists [1] to [60]. Pass the ones that matter most first.
    const QString prompt = QStringLiteral("App: ") + appName + QLatin1Char('\n') + QString::number(reviews.size()) +
                           QStringLiteral(" review(s) — showing up to 60 below.\n\n") + reviewLines(reviews.mid(0, 60)).join(QLatin1Char('\n')) +
                           QStringLiteral("\n\nProduce a structured summary that captures the themes — not a per-review breakdown.");
    co_return co_await generate<ReviewWeeklySummary>(reviewSummaryInstructions, prompt);
}

// Returns the answer as the model gave it, neither trimmed nor cut.
QCoro::Task<QString> AIService::generateText(QString instructions, QString prompt) {
    co_return co_await respond(std::move(instructions), std::move(prompt));
}

// The service keeps no history, so the caller passes the earlier exchanges with each call. The two
// empty arguments are the type name and the schema, which makes the answer free text.
QCoro::Task<QString> AIService::generateText(QString instructions, QList<Exchange> earlier, QString prompt) {
    co_return co_await respond(std::move(instructions), std::move(prompt), {}, {}, std::move(earlier));
}

// MARK: - Text transformations

QCoro::Task<QString> AIService::releaseNotesFromGitLog(QString appName, QString gitLog, QString audience) {
    const QString instructions = gitLogInstructionsHead + orPlaceholder(audience, QStringLiteral("general users")) + gitLogInstructionsTail;
    // Uses the same cut that gitLogNotice() announces, so the user is told the length that is
    // really sent.
    const QString prompt = QStringLiteral("App: ") + orPlaceholder(appName, QStringLiteral("(unnamed app)")) +
                           QStringLiteral("\n\nGit log to translate:\n") + cappedGitLog(gitLog);
    const QString answer = co_await respond(instructions, prompt);
    co_return answer.trimmed();
}

QCoro::Task<QString> AIService::releaseNotesFromScreenshots(QString appName, QString beforeText, QString afterText) {
    // A side without text is marked as empty, so that the model can tell it from a heading whose
    // text was forgotten.
    const QString prompt = QStringLiteral("App: ") + orPlaceholder(appName, QStringLiteral("(unnamed app)")) +
                           QStringLiteral("\n\nBEFORE screenshot — OCR text:\n") + orPlaceholder(beforeText, QStringLiteral("(empty)")) +
                           QStringLiteral("\n\nAFTER screenshot — OCR text:\n") + orPlaceholder(afterText, QStringLiteral("(empty)")) +
                           QStringLiteral("\n\nDescribe the user-visible changes.");
    const QString answer = co_await respond(screenshotNotesInstructions, prompt);
    co_return answer.trimmed();
}

QCoro::Task<QString> AIService::draftReviewReply(QString appName, qint64 rating, QString title, QString body, QString territory) {
    const auto language = languageName(territory);
    // A known language is demanded outright, because the rest of the prompt is in English and
    // could draw the reply that way. Otherwise the model has to go by the review body, which the
    // prompt contains.
    const QString rule = language ? QStringLiteral("CRITICAL: Write the entire reply in ") + *language +
                                        QStringLiteral(". Do NOT include any English text — the reviewer left a review in ") + *language +
                                        QStringLiteral(" (territory: ") + territory + QStringLiteral("). Match their language exactly.")
                                  : QStringLiteral("Write the reply in the same language the review body is written in (likely English).");
    const QString prompt = QStringLiteral("App: ") + appName + QStringLiteral("\nRating: ") + QString::number(rating) +
                           QStringLiteral("/5 stars\nReview territory: ") + territory + QStringLiteral("\nReview title: ") + orPlaceholder(title, dash) +
                           QStringLiteral("\nReview body: ") + orPlaceholder(body, dash) +
                           QStringLiteral("\n\nWrite a single reply (no greeting like \"Hi\" needed; jump straight in). Return only the reply text.");
    const QString answer = co_await respond(replyInstructions + rule, prompt);
    co_return answer.trimmed();
}

QCoro::Task<QString> AIService::translateReply(QString text, QString territory) {
    const auto language = languageName(territory);
    // Without a known target language no request is sent and the text comes back unchanged. The
    // result alone doesn't tell the caller whether anything was translated.
    if (!language) co_return text;
    // Built here rather than kept as a constant because the language name stands in the middle of
    // the sentence.
    const QString instructions = QStringLiteral("    You translate App Store review replies. Translate the text to ") + *language +
                                 QStringLiteral(".\n    Keep the tone warm and human. Don't add quotes or extra sentences. Return ONLY the translation.");
    const QString prompt = QStringLiteral("Translate to ") + *language + QStringLiteral(":\n") + text;
    const QString answer = co_await respond(instructions, prompt);
    co_return answer.trimmed();
}

QCoro::Task<QString> AIService::polishLegalHTML(QString html) {
    // A page cut short would come back cut short: refuse it whole instead.
    const int length = TextUnits::graphemeCount(html);
    // A page of exactly the limit still goes through. The error is thrown inside the coroutine, so
    // the caller meets it on awaiting the task, like a failed request.
    if (length > legalHTMLLimit) throw AIError::inputTooLong(QStringLiteral("page"), length, legalHTMLLimit);
    // The page itself is the whole prompt; what to do with it is said in the instructions alone.
    const QString answer = co_await respond(legalInstructions, html);
    co_return answer.trimmed();
}

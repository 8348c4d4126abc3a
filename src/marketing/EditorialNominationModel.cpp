/*
 * Holds what the nomination form shows and fills four of its text fields with the AI service's
 * answers. The drafts come from the store and are read again when a draft changes; the apps come
 * from an App Store Connect request guarded by a generation counter. A drafting run turns the
 * chosen draft into one context, then walks the table of steps in order, passing the earlier
 * prompts and answers along. The model remembers what it wrote in each field, so that typed text
 * can be told apart before a run replaces it. Finally the fields are joined into one plain text
 * for copying.
 */
#include "marketing/EditorialNominationModel.h"

#include "platform/TextUnits.h"
#include "store/ObjectStore.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

// The position in this table is also the index into m_written, so both need the same length. The
// limit is a cut-off rather than the length asked for: the hook's prompt wants under 140
// characters, yet an answer of 160 is kept whole because the cut comes at 200.
const std::array<EditorialNominationModel::Step, 4> &EditorialNominationModel::steps() {
    static const std::array<Step, 4> list{{
        {QStringLiteral("\n\nWrite ONE sentence \u2014 a TV-pitch hook for why Apple's editorial team should feature this app. "
                        "Under 140 chars. No emoji."),
         Field::hookLine, 200},
        {QStringLiteral("\n\nIn 3\u20134 short sentences, summarise what is genuinely new or improved in this version that editors could "
                        "put in a headline. Be concrete \u2014 name features, not adjectives."),
         Field::whatsNewSummary, 600},
        {QStringLiteral("\n\nIn 3 short bullet sentences, name the three biggest differentiators vs other apps in its category. Mention "
                        "specific Apple APIs the app uses where relevant. Each bullet starts with '\u2022 '."),
         Field::differentiators, 700},
        {QStringLiteral("\n\nIn 2\u20133 short sentences, suggest credible launch marketing plans an indie could realistically execute "
                        "(press, social, influencer, paid). Concrete, not vague."),
         Field::marketingPlans, 500},
    }};
    return list;
}

QString EditorialNominationModel::instructions() {
    return QStringLiteral("You are a senior Apple App Store editorial strategist helping an indie developer write a Featuring Nomination. "
                          "Output should be sharp, specific, and avoid marketing fluff. Editors at Apple read thousands of these \u2014 "
                          "concise, concrete, and proof-led always wins.");
}

QString EditorialNominationModel::fieldTitle(Field field) {
    switch (field) {
    case Field::hookLine: return QStringLiteral("Hook (1 sentence)");
    case Field::whatsNewSummary: return QStringLiteral("What's new");
    case Field::differentiators: return QStringLiteral("Differentiators");
    case Field::marketingPlans: return QStringLiteral("Marketing plans");
    }
    return {};
}

// A service passed in stays the caller's, while one made here is a child and goes with the model.
// The drafts are read once at the end, because the signal reports later changes alone.
EditorialNominationModel::EditorialNominationModel(ObjectStore &store, QUrl ascBaseUrl, AIService *ai, QObject *parent)
    : QObject(parent), m_store(store), m_service(std::move(ascBaseUrl)), m_ai(ai ? ai : new AIService(this)) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft) reloadDrafts();
    });
    reloadDrafts();
}

void EditorialNominationModel::reloadDrafts() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    Q_EMIT draftsChanged();
}

// Gives a reference to the member itself: generate() assigns through it, and the const overload
// reads through it as well.
QString &EditorialNominationModel::field(Field which) {
    switch (which) {
    case Field::hookLine: return hookLine;
    case Field::whatsNewSummary: return whatsNewSummary;
    case Field::differentiators: return differentiators;
    case Field::marketingPlans: return marketingPlans;
    }
    return hookLine;
}

void EditorialNominationModel::selectApp(const QString &appId) {
    selectedApp.reset();
    for (const auto &app : m_apps) {
        if (app.id == appId) {
            selectedApp = app;
            break;
        }
    }
    Q_EMIT appsChanged();
}

// The choice is kept as an id and looked up again on each call. Edits to the draft therefore show
// at once, and a draft that has left the list counts as none chosen.
std::optional<MetadataDraft> EditorialNominationModel::draftSource() const {
    if (!m_draftID) return std::nullopt;
    for (const auto &draft : m_drafts) {
        if (draft.id == *m_draftID) return draft;
    }
    return std::nullopt;
}

void EditorialNominationModel::selectDraft(std::optional<PersistentId> id) {
    m_draftID = std::move(id);
    Q_EMIT draftsChanged();
}

// Loads may overlap, and the latest one wins. If a second starts while the first waits, the
// generations are 1 and 2 and the counter is 2; the first answer lowers the counter to 1, sees
// that 1 isn't the current generation and drops its list.
QCoro::Task<> EditorialNominationModel::loadApps(ASCCredentials credentials, bool readAnew) {
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    const int generation = ++m_appsGeneration;
    ++m_loadingApps;
    m_appsError.reset();
    Q_EMIT appsChanged();
    std::optional<QList<ASCApp>> apps;
    std::optional<QString> failure;
    try {
        auto task = m_service.listAppsReusing(credentials, readAnew);
        apps = co_await std::move(task);
    } catch (const ASCError &error) {
        failure = QStringLiteral("Couldn't load apps: ") + error.description();
    }
    // The model may have been destroyed during the request, so no member is touched between the
    // co_await and this check.
    if (!self) co_return;
    --m_loadingApps;
    // A newer load, or credentials cleared meanwhile, takes over: this answer is stale.
    if (generation != m_appsGeneration) {
        Q_EMIT appsChanged();
        co_return;
    }
    if (apps) {
        m_apps = std::move(*apps);
        if (!selectedApp && !m_apps.isEmpty()) selectedApp = m_apps.first();
    } else {
        m_appsError = failure;   // the App row stays as it was
    }
    Q_EMIT appsChanged();
    // Reached after a failed load too, but not after a stale one. Asking draftSource() rather than
    // testing the id also replaces a choice whose draft is gone.
    if (!draftSource() && !m_drafts.isEmpty()) selectDraft(m_drafts.first().id);
}

// Raising the generation makes a running load stale. The loading counter is left alone, since that
// load still lowers it when its answer arrives.
void EditorialNominationModel::clearApps() {
    ++m_appsGeneration;
    m_apps.clear();
    selectedApp.reset();
    m_appsError.reset();
    Q_EMIT appsChanged();
}

QStringList EditorialNominationModel::typedFieldsAGenerateReplaces() const {
    QStringList titles;
    for (std::size_t i = 0; i < steps().size(); ++i) {
        const auto which = steps()[i].field;
        const QString &text = field(which);
        // Text counts as typed when the model has written nothing there or something different. A
        // hook the model wrote and the developer then edited is listed; the untouched one and an
        // empty field aren't.
        if (!text.isEmpty() && (!m_written[i] || *m_written[i] != text)) titles.append(fieldTitle(which));
    }
    return titles;
}

QCoro::Task<> EditorialNominationModel::generate() {
    const auto draft = draftSource();
    if (!draft || m_generating) co_return;
    m_generating = true;
    m_generateError.reset();
    Q_EMIT runChanged();

    // Built once from a copy of the draft, so an edit made in the store during the run doesn't mix
    // two versions into the prompts.
    const QString context = draftContext(*draft);
    QList<AIService::Exchange> earlier;
    QPointer self(this);
    QPointer ai(m_ai);
    try {
        for (std::size_t i = 0; i < steps().size(); ++i) {
            if (!ai) co_return;
            const QString prompt = context + steps()[i].suffix;
            auto task = ai->generateText(instructions(), earlier, prompt);
            const QString answer = co_await std::move(task);
            if (!self) co_return;
            const QString cleaned = cleanAnswer(answer, steps()[i].limit);
            field(steps()[i].field) = cleaned;
            // The cleaned text is remembered, not the raw answer, because
            // typedFieldsAGenerateReplaces() compares it with the field exactly. The history below
            // gets the raw answer, so the next step sees what the service really returned. Fields
            // filled before a failing step keep their new text.
            m_written[i] = cleaned;
            earlier.append({prompt, answer});
            Q_EMIT fieldsChanged();
        }
    } catch (const AIError &error) {
        if (!self) co_return;
        m_generateError = error.description();
    }
    m_generating = false;
    Q_EMIT runChanged();
}

// The draft's own name stands in for a missing app name. Of these parts just the description is
// cut, at 1200 graphemes, to bound the prompt.
QString EditorialNominationModel::draftContext(const MetadataDraft &draft) {
    return QStringLiteral("App name: ") + (draft.appName.isEmpty() ? draft.name : draft.appName) + QStringLiteral("\nSubtitle: ") +
           draft.subtitle + QStringLiteral("\nDescription: ") + TextUnits::graphemePrefix(draft.appDescription, descriptionContextLimit) +
           QStringLiteral("\nKeywords: ") + draft.keywords + QStringLiteral("\nWhat's New: ") + draft.whatsNew;
}

QString EditorialNominationModel::cleanAnswer(const QString &answer, int limit) {
    QString text = answer.trimmed();
    // Removes straight double quotes inside the text as well as around it: "Say "hi" to calm"
    // becomes Say hi to calm. The cut comes last, so removed characters don't use up the limit.
    text.remove(QLatin1Char('"'));
    return TextUnits::graphemePrefix(text, limit);
}

QString EditorialNominationModel::mediumDate(const QDate &date, const QLocale &locale) {
    // The long form without the weekday and with the month abbreviated: "Dec 13, 2026".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // For US English "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" here and "MMM d, yyyy" in the
    // next step. The order of day, month and year stays the locale's own.
    format.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString EditorialNominationModel::nominationText(const QLocale &locale) const {
    QString appLabel;
    if (selectedApp) {
        appLabel = selectedApp->name;
    } else if (const auto draft = draftSource()) {
        appLabel = draft->appName;
    }
    return QStringLiteral("Editorial Nomination \u2014 ") + appLabel + QStringLiteral("\n\nRelease date: ") +
           mediumDate(releaseDate.date(), locale) + QStringLiteral("\n\nHook:\n") + hookLine + QStringLiteral("\n\nWhat's new:\n") +
           whatsNewSummary + QStringLiteral("\n\nDifferentiators:\n") + differentiators + QStringLiteral("\n\nMarketing plans:\n") +
           marketingPlans + QStringLiteral("\n\nSupported devices: ") + supportedDevices + QStringLiteral("\nLocalised languages: ") +
           languages + QStringLiteral("\n\nPress / preview links:\n") + pressLinks;
}

// Putting the text on the clipboard is left to the caller. The timer leaves any message alone that
// doesn't start with "Copied", and does nothing if an earlier timer has emptied it.
QString EditorialNominationModel::copyNomination() {
    const QString text = nominationText();
    m_statusMessage = QStringLiteral("Copied \u2014 paste into App Store Connect");
    Q_EMIT statusChanged();
    QTimer::singleShot(confirmationMs, this, [this] {
        if (!m_statusMessage.startsWith(QStringLiteral("Copied"))) return;
        m_statusMessage.clear();
        Q_EMIT statusChanged();
    });
    return text;
}

QUrl EditorialNominationModel::nominationFormUrl() {
    return QUrl(QStringLiteral("https://appstoreconnect.apple.com/apps/featured-content/featuring-nomination/new"));
}

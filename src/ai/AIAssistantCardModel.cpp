/*
 * Runs the cycle of generating a text for a stored draft and writing it back. Generating fetches
 * the draft, hands copies of its texts to a coroutine that awaits the AI service, and keeps the
 * outcome as a pending result or an error. Applying fetches the draft again, changes the field
 * belonging to the result and saves. The pending result is tied to the action that produced it,
 * not to the one now selected. State changes are announced through one signal, after the members
 * hold their new values.
 */
#include "ai/AIAssistantCardModel.h"

#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"

#include <QSet>

namespace {

// Unicode files the tab under control characters, so it is tested apart from the space separators,
// which include the no-break space. Line breaks are not blanks here.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// Narrows [start, end) from both sides and copies once: for a space, "a b" and a tab, start is 1
// and end is 4, leaving "a b". Text made only of blanks gives an empty string.
QString trimmedOfBlanks(const QString &text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text.at(start))) ++start;
    while (end > start && isBlank(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

QString draftGone() { return QStringLiteral("This draft no longer exists."); }

}

AIAssistantCardModel::AIAssistantCardModel(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, QObject *parent,
                                           const Clock &clock)
    : QObject(parent), m_store(store), m_draftId(std::move(draft)), m_clock(clock), m_ai(endpoint ? new AIService(std::move(*endpoint), this) : new AIService(this)) {
    connect(m_ai, &AIService::availabilityChanged, this, &AIAssistantCardModel::changed);
    // The signal carries just the type, so a change to another draft also lands here;
    // refreshAppName sorts that out by comparing names.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft) refreshAppName();
    });
    // Set directly, without a signal, since nobody can be connected to this object during its
    // construction.
    if (const auto d = m_store.fetch<MetadataDraft>(m_draftId)) m_appName = d->appName;
}

void AIAssistantCardModel::refreshAppName() {
    // A deleted draft counts as an empty name, which turns canGenerate off. The comparison below
    // keeps changes to other fields from emitting a needless signal.
    const auto d = m_store.fetch<MetadataDraft>(m_draftId);
    const QString name = d ? d->appName : QString();
    if (name == m_appName) return;
    m_appName = name;
    Q_EMIT changed();
}

void AIAssistantCardModel::setAction(AIAction action) {
    if (action == m_action) return;
    m_action = action;
    Q_EMIT changed();
}

void AIAssistantCardModel::setExtraContext(const QString &text) {
    if (text == m_extraContext) return;
    m_extraContext = text;
    Q_EMIT changed();
}

bool AIAssistantCardModel::canGenerate() const { return !m_isGenerating && !trimmedOfBlanks(m_appName).isEmpty(); }

QString AIAssistantCardModel::hint() const { return m_appName.isEmpty() ? QStringLiteral("Add an app name above first.") : QString(); }

QString AIAssistantCardModel::placeholder(AIAction action) {
    switch (action) {
    case AIAction::subtitle: return QStringLiteral("Optional: extra hook angle (e.g. \"for indie devs\")");
    case AIAction::keywords: return QStringLiteral("Optional: niche, audience, competitor names");
    case AIAction::promo: return QStringLiteral("Optional: what's new this week, sale, launch angle");
    case AIAction::description: return QStringLiteral("Elevator pitch — 1-2 sentences about what the app does");
    case AIAction::screenshotHeadline: return QStringLiteral("What this specific screenshot is about (e.g. \"keyword research view\")");
    }
    return {};
}

// Both forms go together because hasResult is true while either one is filled. Signalling is left
// to the caller.
void AIAssistantCardModel::clearResult() {
    m_result.clear();
    m_keywordResult.clear();
}

void AIAssistantCardModel::generate() {
    if (m_isGenerating) return;
    clearResult();
    m_errorMessage.reset();
    const auto draft = m_store.fetch<MetadataDraft>(m_draftId);
    if (!draft) {
        m_errorMessage = QStringLiteral("Generation failed: ") + draftGone();
        Q_EMIT changed();
        return;
    }
    m_isGenerating = true;
    // Remembered apart from m_action because the picker may move while the model works or while
    // the result waits to be applied.
    m_resultAction = m_action;
    // Announced before run starts, so listeners see the busy state ahead of the signal that ends
    // it, even if run finishes without suspending.
    Q_EMIT changed();
    run(++m_generation, m_action, draft->appName, contextText(draft->appDescription, draft->subtitle, m_extraContext), m_extraContext,
        draft->keywords, draft->appDescription);
}

// The texts are taken by value because the coroutine outlives the call in generate, whose local
// draft is gone once the first await suspends.
QCoro::Task<> AIAssistantCardModel::run(quint64 generation, AIAction action, QString appName, QString context, QString extraContext,
                                        QString existingKeywords, QString appDescription) {
    QPointer self(this);
    AIService *ai = m_ai;
    QString text;
    QStringList keywords;
    std::optional<QString> failure;
    try {
        switch (action) {
        case AIAction::subtitle: text = co_await ai->generateSubtitle(appName, context); break;
        case AIAction::keywords: keywords = (co_await ai->suggestKeywords(appName, context, existingKeywords)).keywords; break;
        case AIAction::promo: text = co_await ai->generatePromoText(appName, context); break;
        case AIAction::description:
            text = co_await ai->generateDescription(appName, context.isEmpty() ? appDescription : context);
            break;
        case AIAction::screenshotHeadline: {
            // A headline is about one screenshot, so it gets the extra context alone, not the
            // draft's description or subtitle.
            const auto pair = co_await ai->generateScreenshotHeadline(appName, extraContext);
            text = pair.headline + QLatin1Char('\n') + pair.subheadline;
            break;
        }
        }
    } catch (const AIError &error) {
        // The failure is held in a local until the check below, since members must not be touched
        // if the card was destroyed during the await.
        failure = QStringLiteral("Generation failed: ") + error.description();
    }
    // The card may be gone, or a newer generation may have started.
    if (!self || generation != self->m_generation) co_return;
    if (failure) {
        m_errorMessage = failure;
    } else {
        m_result = text;
        m_keywordResult = keywords;
    }
    m_isGenerating = false;
    Q_EMIT changed();
}

void AIAssistantCardModel::apply() {
    if (!hasResult() || m_isGenerating) return;
    // Fetched anew rather than kept from generate, so edits saved in between survive and only the
    // result's field and the time stamp change.
    auto draft = m_store.fetch<MetadataDraft>(m_draftId);
    if (!draft) {
        m_errorMessage = QStringLiteral("Couldn't apply: ") + draftGone();
        clearResult();
        Q_EMIT changed();
        return;
    }
    // Goes by the action that was generated: with a subtitle pending and the picker moved to
    // promo, the subtitle is still what gets written. Keywords are merged into the existing ones,
    // while the other texts replace theirs.
    switch (m_resultAction) {
    case AIAction::subtitle: draft->subtitle = m_result; break;
    case AIAction::keywords: draft->keywords = mergedKeywords(draft->keywords, m_keywordResult); break;
    case AIAction::promo: draft->promoText = m_result; break;
    case AIAction::description: draft->appDescription = m_result; break;
    case AIAction::screenshotHeadline: break;   // a headline belongs to a screenshot, not to the listing
    }
    draft->updatedAt = m_clock.now();
    if (auto error = m_store.save(*draft)) {
        // The result stays so that Apply can be tried again.
        m_errorMessage = QStringLiteral("Couldn't apply: ") + error->description();
        Q_EMIT changed();
        return;
    }
    clearResult();
    Q_EMIT changed();
}

void AIAssistantCardModel::dismiss() {
    if (!hasResult()) return;
    clearResult();
    Q_EMIT changed();
}

// An empty description, the subtitle "Track habits" and the extra context " for teams " give two
// lines, "Track habits" and "for teams". The base text is not trimmed, only the extra context.
QString AIAssistantCardModel::contextText(const QString &appDescription, const QString &subtitle, const QString &extraContext) {
    QStringList parts;
    const QString base = appDescription.isEmpty() ? subtitle : appDescription;
    if (!base.isEmpty()) parts.append(base);
    const QString extra = trimmedOfBlanks(extraContext);
    if (!extra.isEmpty()) parts.append(extra);
    return parts.join(QLatin1Char('\n'));
}

// Compares lowercased copies but keeps the original spelling and order: Focus, timer, focus
// becomes Focus, timer.
QStringList AIAssistantCardModel::uniqueKeywords(const QStringList &keywords) {
    QSet<QString> seen;
    QStringList kept;
    for (const auto &keyword : keywords) {
        const auto folded = keyword.toLower();
        if (seen.contains(folded)) continue;
        seen.insert(folded);
        kept.append(keyword);
    }
    return kept;
}

QString AIAssistantCardModel::mergedKeywords(const QString &existing, const QStringList &suggestions) {
    QStringList all;
    // SkipEmptyParts drops the gap in ",,", but a piece of only spaces becomes empty after
    // trimming, hence the removal below. Existing keywords come first so that their spelling wins:
    // "a, B,,a" with the suggestions b and C yields "a, B, C".
    for (const auto &piece : existing.split(QLatin1Char(','), Qt::SkipEmptyParts)) all.append(trimmedOfBlanks(piece));
    all.append(suggestions);
    all.removeIf([](const QString &entry) { return entry.isEmpty(); });
    return uniqueKeywords(all).join(QStringLiteral(", "));
}

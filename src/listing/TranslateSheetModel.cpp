/*
 * Keeps a copy of one draft and its further locales, read again when the store reports a change to
 * either kind of record, and translates the ticked locales in a coroutine. A run fixes its targets
 * first. Then, for each target, it reads the draft, asks the model and stores the answer in a
 * transaction. Failures are collected instead of ending the run, and the closing line is built
 * from them.
 */
#include "listing/TranslateSheetModel.h"

#include "listing/LocaleLabels.h"
#include "store/ObjectStore.h"
#include "platform/CountText.h"

#include <QPointer>

#include <algorithm>

namespace {

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("\u2014") : text; }

// Only exactly 1 takes the singular; zero takes the plural.
QString localeCount(qsizetype n) {
    return CountText::of(n) + (n == 1 ? QStringLiteral(" locale") : QStringLiteral(" locales"));
}

}

// The store and the clock are held by reference, so both must outlive this object.
TranslateSheetModel::TranslateSheetModel(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, const Clock &clock,
                                         QObject *parent)
    : QObject(parent), m_store(store), m_draftId(std::move(draft)), m_clock(clock), m_ai(endpoint ? new AIService(std::move(*endpoint), this) : new AIService(this)) {
    connect(m_ai, &AIService::availabilityChanged, this, &TranslateSheetModel::changed);
    // Only the record type is looked at, so a change to another draft reloads this one too.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::LocaleMetadata) reload();
    });
    reload();
}

// A deleted draft leaves m_draft empty, and primaryCode() then gives an empty string. The ticks in
// m_selection aren't touched, so they survive every reload.
void TranslateSheetModel::reload() {
    m_draft = m_store.fetch<MetadataDraft>(m_draftId);
    m_locales = m_store.children<LocaleMetadata>(m_draftId);
    Q_EMIT changed();
}

QString TranslateSheetModel::primaryCode() const { return m_draft ? m_draft->locale : QString(); }

QList<LocaleMetadata> TranslateSheetModel::listedLocales() const {
    auto listed = m_locales;
    // Sorts a copy, so m_locales keeps the order the store gave.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const LocaleMetadata &a, const LocaleMetadata &b) { return Listing::codePointLess(a.locale, b.locale); });
    return listed;
}

void TranslateSheetModel::setSelected(const QString &code, bool selected) {
    if (selected)
        m_selection.insert(code);
    else
        m_selection.remove(code);
    Q_EMIT changed();
}

void TranslateSheetModel::selectAll() {
    for (const auto &locale : m_locales) m_selection.insert(locale.locale);
    Q_EMIT changed();
}

void TranslateSheetModel::clearSelection() {
    m_selection.clear();
    Q_EMIT changed();
}

std::optional<QString> TranslateSheetModel::unavailableReason() const {
    const auto availability = m_ai->availability();
    if (availability.isAvailable()) return std::nullopt;
    return availability.reason();
}

QString TranslateSheetModel::translateButtonTitle() const {
    if (m_isRunning) return QStringLiteral("Translating\u2026");
    return QStringLiteral("Translate ") + localeCount(m_selection.size());
}

bool TranslateSheetModel::canTranslate() const {
    return !m_selection.isEmpty() && !m_isRunning && !unavailableReason();
}

QString TranslateSheetModel::instructions(const QString &sourceCode, const QString &targetCode) {
    return QStringLiteral("    You are a professional App Store metadata localizer.     Translate from ") + sourceCode +
           QStringLiteral(" to ") + targetCode +
           QStringLiteral(", but DON'T translate literally \u2014 adapt for the target market's culture, conventions, idioms, "
                          "and ASO patterns.     Respect App Store character limits strictly. Never use emoji. Never use "
                          "quotation marks around the output.");
}

// An empty field is sent as a dash, so no label stands without a value. Description and what's new
// start on a line of their own.
QString TranslateSheetModel::prompt(const MetadataDraft &source, const QString &targetCode) {
    QString text = QStringLiteral("Source locale: ") + source.locale;
    text += QStringLiteral("\nTarget locale: ") + targetCode;
    text += QStringLiteral("\n\nSource app name: ") + orDash(source.appName);
    text += QStringLiteral("\nSource subtitle: ") + orDash(source.subtitle);
    text += QStringLiteral("\nSource promo text: ") + orDash(source.promoText);
    text += QStringLiteral("\nSource keywords: ") + orDash(source.keywords);
    text += QStringLiteral("\nSource description:\n") + orDash(source.appDescription);
    text += QStringLiteral("\nSource what's new:\n") + orDash(source.whatsNew);
    text += QStringLiteral("\n\nLocalize every field to ") + targetCode + QStringLiteral(". Return only the structured output.");
    return text;
}

// The index counts from 1: the third of five locales reads "(3 / 5)".
QString TranslateSheetModel::progressLine(const QString &code, int index, int count) {
    return QStringLiteral("Translating ") + code + QStringLiteral(" (") + CountText::of(index) + QStringLiteral(" / ") +
           CountText::of(count) + QStringLiteral(")\u2026");
}

// The noun follows the total, not the successes: a count of 1 with one failure gives 1 - 1 = 0, "0
// of 1 locale". Just the last error is quoted, however many locales failed.
QString TranslateSheetModel::doneLine(int count, const QStringList &failed, const QString &lastError) {
    if (failed.isEmpty()) return QStringLiteral("Done. Translated ") + localeCount(count) + QLatin1Char('.');
    return QStringLiteral("Done. Translated ") + CountText::of(count - failed.size()) + QStringLiteral(" of ") +
           localeCount(count) + QStringLiteral(". Failed: ") + failed.join(QStringLiteral(", ")) + QStringLiteral(" (") +
           lastError + QStringLiteral(").");
}

// Returns none on success, else the text for the failure line. Both saves share one transaction,
// and an error from either is reported as a failed translation.
std::optional<QString> TranslateSheetModel::applyTranslation(const PersistentId &target, const TranslatedMetadata &result) {
    auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        // Fetched again by identifier, because the locale may have been edited or removed while
        // the model was answering.
        auto locale = m_store.fetch<LocaleMetadata>(target);
        if (!locale) return StoreError(QStringLiteral("The locale was removed from the draft."));
        locale->appName = result.appName;
        locale->subtitle = result.subtitle;
        locale->promoText = result.promoText;
        locale->keywords = result.keywords;
        locale->appDescription = result.appDescription;
        locale->whatsNew = result.whatsNew;
        locale->updatedAt = m_clock.now();
        if (auto failure = m_store.save(*locale)) return failure;
        auto draft = m_store.fetch<MetadataDraft>(m_draftId);
        // A draft that is gone is no error here: just its time stamp is skipped.
        if (!draft) return std::nullopt;
        draft->updatedAt = m_clock.now();
        return m_store.save(*draft);
    });
    if (error) return QStringLiteral("Couldn't save the translation: ") + error->description();
    return std::nullopt;
}

QCoro::Task<> TranslateSheetModel::translateSelected() {
    // Also stops a second run: m_isRunning is set before the first suspension, so a call made
    // meanwhile returns here.
    if (!canTranslate()) co_return;
    // The sheet can be destroyed while the coroutine is suspended. After the co_await, no member
    // may be touched until this pointer has been checked.
    QPointer<TranslateSheetModel> self(this);
    m_isRunning = true;
    m_progressText.reset();
    m_statusMessage.reset();
    m_statusIsFailure = false;
    Q_EMIT changed();

    // Codes and identifiers are taken now: ticking rows during the run changes nothing.
    QList<LocaleMetadata> targets;
    // Ticks are codes, so two locales sharing a ticked code both become targets.
    for (const auto &locale : listedLocales())
        if (m_selection.contains(locale.locale)) targets.append(locale);
    const int count = int(targets.size());
    QStringList failed;
    QString lastError;

    for (int i = 0; i < count; ++i) {
        const auto &target = targets[i];
        m_progressText = progressLine(target.locale, i + 1, count);
        Q_EMIT changed();

        std::optional<QString> failure;
        // Read anew for each locale, so edits to the draft during the run reach the locales still
        // to come. Once the draft is deleted, each remaining locale fails with the same text.
        const auto source = m_store.fetch<MetadataDraft>(m_draftId);
        if (!source) {
            failure = QStringLiteral("The draft was deleted.");
        } else {
            try {
                const auto result =
                    co_await m_ai->generate<TranslatedMetadata>(instructions(source->locale, target.locale), prompt(*source, target.locale));
                if (!self) co_return;
                failure = applyTranslation(target.id, result);
            } catch (const AIError &error) {
                // The wait can end in an error after the sheet has gone, so this path needs the
                // same check as the answer.
                if (!self) co_return;
                failure = error.description();
            }
        }
        // A failed save and a failed answer are treated alike: the locale is listed and the loop
        // goes on. This message stays up during the next locales until a newer failure or the
        // closing line replaces it.
        if (failure) {
            failed.append(target.locale);
            lastError = *failure;
            m_statusMessage = QStringLiteral("Failed on ") + target.locale + QStringLiteral(": ") + *failure;
            m_statusIsFailure = true;
            Q_EMIT changed();
        }
    }

    // The whole end state is set before the one signal, so listeners never see the closing line
    // while the run still counts as under way.
    m_progressText.reset();
    m_statusMessage = doneLine(count, failed, lastError);
    m_statusIsFailure = !failed.isEmpty();
    m_isRunning = false;
    Q_EMIT changed();
}

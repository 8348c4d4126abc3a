/*
 * Translates a screenshot project's headline and subheadline into the chosen locales through the
 * AI service, one locale after another, and saves each answer into that locale's entry. The model
 * keeps only the project's id, the selection and the state of the run; project and entries are
 * read from the store on each call, so a screen that asks again after changed() gets current data.
 * translateSelected() is a coroutine that waits during each generation, and m_running keeps a
 * second run from starting meanwhile.
 */
#include "studio/TranslateHeadlinesModel.h"

#include "ai/AIError.h"
#include "ai/AIService.h"
#include "ai/GenerationResults.h"
#include "listing/LocaleLabels.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"

#include <QPointer>

#include <algorithm>

TranslateHeadlinesModel::TranslateHeadlinesModel(ObjectStore &store, PersistentId project, AIService *service,
                                                 QObject *parent)
    : QObject(parent), m_store(store), m_projectID(std::move(project)), m_service(service) {
    // The model takes ownership, so the service must not be null and is deleted along with it.
    m_service->setParent(this);
    connect(m_service, &AIService::availabilityChanged, this, &TranslateHeadlinesModel::changed);
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::ScreenshotLocaleEntry || type == ModelType::ScreenshotProject) Q_EMIT changed();
    });
}

TranslateHeadlinesModel::~TranslateHeadlinesModel() = default;

QString TranslateHeadlinesModel::primaryLocale() const {
    const auto project = m_store.fetch<ScreenshotProject>(m_projectID);
    return project ? project->primaryLocale : QString();
}

QList<ScreenshotLocaleEntry> TranslateHeadlinesModel::entries() const {
    auto entries = m_store.children<ScreenshotLocaleEntry>(m_projectID);
    // Code point order doesn't depend on the system language, and translateSelected() works
    // through the locales in this order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return Listing::codePointLess(a.locale, b.locale); });
    return entries;
}

AIAvailability TranslateHeadlinesModel::availability() const { return m_service->availability(); }

void TranslateHeadlinesModel::setSelected(const QString &code, bool selected) {
    if (selected)
        m_selection.insert(code);
    else
        m_selection.remove(code);
    Q_EMIT changed();
}

void TranslateHeadlinesModel::selectAll() {
    // Adds to the selection without clearing it, so a code chosen earlier stays in even if its
    // entry is gone.
    for (const auto &entry : entries()) m_selection.insert(entry.locale);
    Q_EMIT changed();
}

void TranslateHeadlinesModel::clearSelection() {
    m_selection.clear();
    Q_EMIT changed();
}

bool TranslateHeadlinesModel::canTranslate() const {
    return !m_selection.isEmpty() && !m_running && availability().isAvailable();
}

QString TranslateHeadlinesModel::translateButtonTitle() const {
    if (m_running) return QStringLiteral("Translating\u2026");
    const auto n = m_selection.size();
    return QStringLiteral("Translate %1 %2").arg(n).arg(n == 1 ? QStringLiteral("locale") : QStringLiteral("locales"));
}

QString TranslateHeadlinesModel::instructions(const QString &primary, const QString &target) {
    return QStringLiteral("    You localize App Store screenshot headlines from ") + primary + QStringLiteral(" to ") + target +
           QStringLiteral(".     These are punchy marketing taglines that appear over screenshots \u2014 not literal translations."
                          "     Adapt for the target market's culture, idioms, and ASO patterns."
                          "     Keep the headline short and bold; the subheadline supports it. No emoji, no quotation marks around output.");
}

QString TranslateHeadlinesModel::prompt(const QString &appName, const QString &headline, const QString &subheadline) {
    return QStringLiteral("App: ") + (appName.isEmpty() ? QStringLiteral("(unnamed)") : appName) +
           QStringLiteral("\nSource headline: ") + headline + QStringLiteral("\nSource subheadline: ") + subheadline;
}

QCoro::Task<> TranslateHeadlinesModel::translateSelected() {
    if (m_running) co_return;
    m_running = true;
    m_progress.reset();
    m_status.reset();
    m_failed = false;
    Q_EMIT changed();
    // The model may be destroyed while a generation is awaited; this pointer then turns null.
    QPointer self(this);

    QStringList targets;
    // The targets are fixed here: later changes to the selection don't affect this run, and a
    // chosen code without an entry drops out.
    for (const auto &entry : entries())
        if (m_selection.contains(entry.locale)) targets.append(entry.locale);
    const int n = int(targets.size());
    int translated = 0;
    QStringList failed;
    for (int i = 0; i < n; ++i) {
        const QString code = targets.at(i);
        m_progress = QStringLiteral("Translating %1 (%2 / %3)\u2026").arg(code).arg(i + 1).arg(n);
        Q_EMIT changed();
        // Fetched anew for each locale, so a headline edited during the run reaches the locales
        // still to come.
        const auto project = m_store.fetch<ScreenshotProject>(m_projectID);
        std::optional<QString> failure;
        TranslatedScreenshotHeadlines answer;
        if (!project) {
            // Gone meanwhile: what is left counts as failed, never as translated.
            failure = QStringLiteral("The project was deleted.");
        } else try {
            // One request is open at a time, and an AIError ends this locale, not the run.
            answer = co_await m_service->generate<TranslatedScreenshotHeadlines>(
                instructions(project->primaryLocale, code), prompt(project->name, project->headline, project->subheadline));
        } catch (const AIError &error) {
            failure = error.description();
        }
        // Has to come before any member is touched, since the model may be gone after the wait.
        if (!self) co_return;
        if (!failure) {
            // Read the entry again: it may have been removed while the model answered.
            std::optional<ScreenshotLocaleEntry> entry;
            for (const auto &candidate : m_store.children<ScreenshotLocaleEntry>(m_projectID))
                if (candidate.locale == code) {
                    entry = candidate;
                    break;
                }
            if (!entry) {
                failure = QStringLiteral("The locale was removed.");
            } else {
                entry->headline = answer.headline;
                entry->subheadline = answer.subheadline;
                entry->updatedAt = modelNow();
                // One transaction covers the translated entry and the project's edit time, which
                // moves the project to the front of lists ordered by updatedAt. A project that is
                // gone by now counts as no error here.
                const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
                    if (auto saveError = m_store.save(*entry)) return saveError;
                    auto owner = m_store.fetch<ScreenshotProject>(m_projectID);
                    if (!owner) return std::nullopt;
                    owner->updatedAt = modelNow();
                    return m_store.save(*owner);
                });
                if (error) failure = error->description();
            }
        }
        if (failure) {
            failed.append(code);
            // Shows the latest failure while the run goes on; the summary after the loop replaces
            // it.
            m_status = QStringLiteral("Failed on ") + code + QStringLiteral(": ") + *failure;
            m_failed = true;
        } else {
            ++translated;
        }
        Q_EMIT changed();
    }
    m_progress.reset();
    // With three targets of which "de" fails, the line reads "Done. Translated 2 of 3 locales.
    // Failed on de."
    if (failed.isEmpty())
        m_status = QStringLiteral("Done. Translated %1 %2.").arg(n).arg(n == 1 ? QStringLiteral("locale") : QStringLiteral("locales"));
    else
        m_status = QStringLiteral("Done. Translated %1 of %2 %3. Failed on %4.")
                       .arg(translated)
                       .arg(n)
                       .arg(n == 1 ? QStringLiteral("locale") : QStringLiteral("locales"), failed.join(QStringLiteral(", ")));
    m_failed = !failed.isEmpty();
    // Cleared before the signal, so a listener that asks canTranslate() is no longer held back by
    // this run. The selection stays as it was.
    m_running = false;
    Q_EMIT changed();
}

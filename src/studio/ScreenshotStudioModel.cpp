/*
 * Keeps the state of a screenshot editor: the project list, the shown project, its active locale,
 * a status line and busy flags. An edit fetches the record from the store by id, changes it,
 * stamps it and saves it. The store's changed signal then leads to reload(), which replaces the
 * list and moves the active locale when another project is shown. Text edits go to the active
 * locale's entry if it has one, otherwise to the project itself. The two coroutines note the
 * project's id before they wait, then check that the model and the project still exist before they
 * write.
 */
#include "studio/ScreenshotStudioModel.h"

#include "ai/AIError.h"
#include "ai/AIService.h"
#include "listing/LocaleLabels.h"
#include "store/ObjectStore.h"
#include "studio/ImageHelpers.h"
#include "studio/ProjectSelection.h"

#include <QColor>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

// The tools are plain function values, so the second constructor can be handed another set and the
// coroutines below stay the same.
ScreenshotStudioModel::Tools ScreenshotStudioModel::Tools::standard() {
    Tools tools;
    tools.recognizeText = [](QImage image) { return ImageHelpers::recognizeText(std::move(image)); };
    tools.liftSubject = [](QImage image) { return ImageHelpers::liftSubject(std::move(image)); };
    // A coroutine that takes its strings by value and captures nothing: the arguments live in its
    // own frame while it waits, whatever becomes of the caller's strings.
    tools.headlineFromText = [](QString appName, QString ocrText) -> QCoro::Task<std::pair<QString, QString>> {
        // A local of the coroutine, so the service lives until the answer has been received.
        AIService service;
        auto generation = service.headlineFromScreenshotText(appName, ocrText);
        const HeadlinePair pair = co_await std::move(generation);
        co_return std::pair{pair.headline, pair.subheadline};
    };
    return tools;
}

ScreenshotStudioModel::ScreenshotStudioModel(ObjectStore &store, QObject *parent)
    : ScreenshotStudioModel(store, Tools::standard(), parent) {}

ScreenshotStudioModel::ScreenshotStudioModel(ObjectStore &store, Tools tools, QObject *parent)
    : QObject(parent), m_store(store), m_tools(std::move(tools)) {
    // With this as the context object, the connection ends with the model. Locale entries count
    // too, because the texts shown may come from one of them.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::ScreenshotProject || type == ModelType::ScreenshotLocaleEntry) reload();
    });
    // Fills the list before the constructor returns and, if there is a project, sets the active
    // locale to its primary locale.
    reload();
}

// ---- Projects -------------------------------------------------------------------------

void ScreenshotStudioModel::reload() {
    // Newest edit first. Since edit() stamps updatedAt, an edited project moves to the front at
    // the next reload.
    m_projects = m_store.fetch(Query<ScreenshotProject>().orderBy(&ScreenshotProject::updatedAt, SortOrder::Descending));
    // A change of the shown project (selected, or the newest standing in) moves
    // the active locale to its primary locale.
    const auto current = selectedProject();
    // Ids are compared, not contents, so an edit of the shown project leaves the active locale
    // where the user put it.
    const auto currentID = current ? std::optional(current->id) : std::nullopt;
    if (currentID != m_lastProjectID) {
        const bool first = !m_lastProjectID && !currentID;
        // Stored before the locale changes: a listener of activeLocaleChanged that leads back into
        // reload() then finds no change of project and doesn't reset the locale again.
        m_lastProjectID = currentID;
        if (!first) setActiveLocale(current ? std::optional(current->primaryLocale) : std::nullopt);
    }
    // Sent on every reload, even when the list is the same, and after the locale has moved, so
    // listeners see a locale that belongs to the shown project.
    Q_EMIT projectsChanged();
}

std::optional<ScreenshotProject> ScreenshotStudioModel::selectedProject() const {
    return ProjectSelection::shown(m_projects, m_selectedID);
}

// Reloads instead of just storing the id: a project inserted a moment ago is then in the list, and
// the active locale follows the new selection.
void ScreenshotStudioModel::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    reload();
}

void ScreenshotStudioModel::select(const PersistentId &id) { setSelectedID(id); }

// An empty list gets a first project, which createProject() selects itself. Otherwise the newest
// project is made the explicit selection, so a later edit of another one can't change what is
// shown by reordering the list.
void ScreenshotStudioModel::screenShown() {
    if (m_projects.isEmpty()) {
        createProject();
        return;
    }
    if (!m_selectedID) setSelectedID(m_projects.first().id);
}

// The number is the present count plus one: with two projects the new one is "Screenshot 3". The
// name is only a label; the id identifies the project.
void ScreenshotStudioModel::createProject() {
    auto project = ScreenshotProject::create(QStringLiteral("Screenshot ") + QString::number(m_projects.size() + 1));
    if (auto error = m_store.insert(project)) {
        fail(QStringLiteral("Couldn't create the project: "), error->description());
        return;
    }
    // Reached only after a successful insert, so a failure leaves the earlier selection in place.
    setSelectedID(project.id);
}

// Builds a new record with its own id and copies field by field. A field not named here keeps what
// create() gave it, so a field added to the project must be added here to be carried over.
void ScreenshotStudioModel::duplicateProject() {
    const auto source = selectedProject();
    if (!source) return;
    auto copy = ScreenshotProject::create(source->name + QStringLiteral(" copy"));
    copy.headline = source->headline;
    copy.subheadline = source->subheadline;
    // Takes the position as the source's accessor reads it and writes that value's raw form,
    // instead of copying the stored raw field. The preset and the palette id below go through
    // accessors in the same way.
    copy.headlinePositionRaw = rawValue(source->headlinePosition());
    copy.setPreset(source->preset());
    copy.paletteID = source->palette().id;
    copy.deviceFrame = source->deviceFrame;
    copy.textRed = source->textRed;
    copy.textGreen = source->textGreen;
    copy.textBlue = source->textBlue;
    copy.textAlpha = source->textAlpha;
    // The store copies the bytes into a file of the copy's own; one whose file is missing is refused, said.
    copy.screenshotData = source->screenshotData;
    if (auto error = m_store.insert(copy)) {
        fail(QStringLiteral("Couldn't duplicate the project: "), error->description());
        return;
    }
    setSelectedID(copy.id);
}

void ScreenshotStudioModel::renameProject(const QString &name) {
    editSelected([&](ScreenshotProject &project) { project.name = name; });
}

// Works on its own copy of the project, so the id stays valid even if the list is replaced while
// the record is being removed.
void ScreenshotStudioModel::deleteProject() {
    const auto project = selectedProject();
    if (!project) return;
    if (auto error = m_store.remove(project->id)) {
        fail(QStringLiteral("Couldn't delete the project: "), error->description());
        return;
    }
    // The list is newest first: the most recently edited remaining project.
    setSelectedID(ProjectSelection::nextAfter(m_projects, project->id));
}

// The common path for project edits. It returns true only when the save succeeded; a project that
// is gone gives false without a message, while a failed save puts its reason on the status line.
bool ScreenshotStudioModel::edit(const PersistentId &id, const std::function<void(ScreenshotProject &)> &change) {
    // Fetched anew instead of taken from m_projects, so the change is applied to the stored record
    // and not to a list entry that may be older.
    auto project = m_store.fetch<ScreenshotProject>(id);
    if (!project) return false;
    change(*project);
    // Stamped after the change, so even a change that does nothing moves the project to the front;
    // removeLocale() relies on this.
    project->updatedAt = modelNow();
    if (auto error = m_store.save(*project)) {
        fail(QStringLiteral("Couldn't save your changes: "), error->description());
        return false;
    }
    return true;
}

// Takes just the id from the shown project. With no project shown, the change is never called and
// the result is false.
bool ScreenshotStudioModel::editSelected(const std::function<void(ScreenshotProject &)> &change) {
    const auto project = selectedProject();
    return project && edit(project->id, change);
}

// ---- Locales -----------------------------------------------------------------------------

void ScreenshotStudioModel::setActiveLocale(std::optional<QString> code) {
    // Choosing the same locale again is silent, so callers needn't compare first.
    if (code == m_activeLocale) return;
    m_activeLocale = std::move(code);
    Q_EMIT activeLocaleChanged();
}

// Falls back from the active locale to the project's primary one, and to an empty string when
// there is no project.
QString ScreenshotStudioModel::resolvedActiveCode() const {
    if (m_activeLocale) return *m_activeLocale;
    const auto project = selectedProject();
    return project ? project->primaryLocale : QString();
}

QList<ScreenshotLocaleEntry> ScreenshotStudioModel::localeEntries() const {
    const auto project = selectedProject();
    if (!project) return {};
    auto entries = m_store.children<ScreenshotLocaleEntry>(project->id);
    // The stable sort leaves entries with equal codes in the order the store gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return Listing::codePointLess(a.locale, b.locale); });
    return entries;
}

// Nothing here means that the project's own texts apply: no project, no active locale, the primary
// locale, or a code without an entry. The text getters, editActiveText() and previewCanvas() all
// take their branch from this.
std::optional<ScreenshotLocaleEntry> ScreenshotStudioModel::activeEntry() const {
    const auto project = selectedProject();
    if (!project || !m_activeLocale || *m_activeLocale == project->primaryLocale) return std::nullopt;
    for (const auto &entry : m_store.children<ScreenshotLocaleEntry>(project->id))
        if (entry.locale == *m_activeLocale) return entry;
    return std::nullopt;
}

QList<AppStoreLocale> ScreenshotStudioModel::availableLocales() const {
    const auto project = selectedProject();
    if (!project) return {};
    // The primary locale counts as used, since its texts are in the project itself and not in an
    // entry.
    QSet<QString> used{project->primaryLocale};
    for (const auto &entry : m_store.children<ScreenshotLocaleEntry>(project->id)) used.insert(entry.locale);
    QList<AppStoreLocale> offered;
    for (const auto locale : allCases<AppStoreLocale>())
        if (!used.contains(rawValue(locale))) offered.append(locale);
    return offered;
}

bool ScreenshotStudioModel::addLocale(const QString &code) {
    const auto project = selectedProject();
    if (!project) return false;
    const auto offered = availableLocales();
    // One test against the offered list refuses unknown codes, the primary locale and locales
    // already added.
    if (std::none_of(offered.begin(), offered.end(), [&](AppStoreLocale l) { return rawValue(l) == code; })) return false;
    auto entry = ScreenshotLocaleEntry::create(code);
    entry.project = project->id;
    // The new entry and the project's new timestamp go through one transaction, and the first
    // failure of either becomes its result.
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (auto failure = m_store.insert(entry)) return failure;
        auto owner = m_store.fetch<ScreenshotProject>(project->id);
        // An owner that is no longer there has no timestamp to update, so this counts as success.
        if (!owner) return std::nullopt;
        owner->updatedAt = modelNow();
        return m_store.save(*owner);
    });
    if (error) {
        fail(QStringLiteral("Couldn't add the locale: "), error->description());
        return false;
    }
    setActiveLocale(code);
    return true;
}

void ScreenshotStudioModel::removeLocale(const PersistentId &entryID) {
    // Read before the removal, because its locale and its project are still needed afterwards.
    const auto entry = m_store.fetch<ScreenshotLocaleEntry>(entryID);
    if (!entry) return;
    const auto project = selectedProject();
    if (auto error = m_store.remove(entryID)) {
        fail(QStringLiteral("Couldn't remove the locale: "), error->description());
        return;
    }
    // Moves away only if the removed locale was the active one; otherwise the user's choice stays.
    if (m_activeLocale && *m_activeLocale == entry->locale && project) setActiveLocale(project->primaryLocale);
    // The empty change just stamps the project as edited. It uses the entry's own project, which
    // needn't be the one shown.
    if (entry->project) edit(*entry->project, [](ScreenshotProject &) {});
}

// ---- Texts and look ---------------------------------------------------------------------------

QString ScreenshotStudioModel::headline() const {
    if (const auto entry = activeEntry()) return entry->headline;
    const auto project = selectedProject();
    return project ? project->headline : QString();
}

QString ScreenshotStudioModel::subheadline() const {
    if (const auto entry = activeEntry()) return entry->subheadline;
    const auto project = selectedProject();
    return project ? project->subheadline : QString();
}

// Writes one of the two texts, to the same place headline() and subheadline() read it from, so
// what is typed is what is shown next.
bool ScreenshotStudioModel::editActiveText(bool isHeadline, const QString &text) {
    const auto project = selectedProject();
    if (!project) return false;
    if (auto entry = activeEntry()) {
        (isHeadline ? entry->headline : entry->subheadline) = text;
        entry->updatedAt = modelNow();
        // The entry holds the text but the list is sorted by the project's date, so both records
        // are saved in one transaction.
        const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
            if (auto failure = m_store.save(*entry)) return failure;
            auto owner = m_store.fetch<ScreenshotProject>(project->id);
            if (!owner) return std::nullopt;
            owner->updatedAt = modelNow();
            return m_store.save(*owner);
        });
        if (error) fail(QStringLiteral("Couldn't save your changes: "), error->description());
        return !error;
    }
    return edit(project->id, [&](ScreenshotProject &p) { (isHeadline ? p.headline : p.subheadline) = text; });
}

void ScreenshotStudioModel::setHeadline(const QString &text) { editActiveText(true, text); }
void ScreenshotStudioModel::setSubheadline(const QString &text) { editActiveText(false, text); }

void ScreenshotStudioModel::setHeadlinePosition(HeadlinePosition position) {
    editSelected([&](ScreenshotProject &p) { p.headlinePositionRaw = rawValue(position); });
}

void ScreenshotStudioModel::setTextColor(const QColor &color) {
    editSelected([&](ScreenshotProject &p) { p.setTextColor(RgbaColor::fromQColor(color)); });
}

void ScreenshotStudioModel::setPreset(CanvasPreset preset) {
    editSelected([&](ScreenshotProject &p) { p.setPreset(preset); });
}

void ScreenshotStudioModel::setDeviceFrame(bool on) {
    editSelected([&](ScreenshotProject &p) { p.deviceFrame = on; });
}

void ScreenshotStudioModel::choosePalette(const QString &paletteID) {
    editSelected([&](ScreenshotProject &p) {
        p.paletteID = paletteID;
        // Clears the flag that extractPalette() sets. The extracted colours themselves stay in the
        // record.
        p.useCustomPalette = false;
    });
}

void ScreenshotStudioModel::resetCustomPalette() {
    // The palette id is left alone, so the palette picked earlier is still recorded.
    editSelected([](ScreenshotProject &p) { p.useCustomPalette = false; });
}

void ScreenshotStudioModel::removeBackgroundArt() {
    editSelected([](ScreenshotProject &p) { p.backgroundImageData = std::nullopt; });
}

// Uses the project's own headline, not the active locale's. An empty headline or no project gives
// the fixed phrase.
QString ScreenshotStudioModel::playgroundConcept() const {
    const auto project = selectedProject();
    if (project && !project->headline.isEmpty()) return project->headline;
    return QStringLiteral("abstract soft gradient backdrop, dreamy, brand-friendly");
}

bool ScreenshotStudioModel::importBackgroundArt(const QString &path) {
    QImageReader reader(path);
    // Must be set before read(): the orientation stored in the file, as phone photos have it, is
    // then applied to the pixels.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    bool stored = false;
    editSelected([&](ScreenshotProject &p) { stored = p.setBackgroundImage(image); });
    if (stored) setStatus(QStringLiteral("Background art generated."));
    return stored;
}

// ---- Source screenshot -----------------------------------------------------------------------

bool ScreenshotStudioModel::setScreenshot(const QImage &image) {
    // A null image is refused before any edit. setScreenshotFromFile() relies on this, as an
    // unreadable file gives it a null image.
    if (image.isNull()) return false;
    // Carries the result out of the change. It stays false when no project is shown, because the
    // change then never runs.
    bool stored = false;
    editSelected([&](ScreenshotProject &p) { stored = p.setScreenshotImage(image); });
    return stored;
}

bool ScreenshotStudioModel::setScreenshotFromFile(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return setScreenshot(reader.read());
}

void ScreenshotStudioModel::removeScreenshot() {
    editSelected([](ScreenshotProject &p) { p.screenshotData = std::nullopt; });
}

void ScreenshotStudioModel::extractPalette() {
    const auto project = selectedProject();
    if (!project) return;
    const auto image = project->screenshotImage();
    if (!image) return;
    QString unavailable;
    // Asks for four colours but uses the two ends of the list: of four, the first becomes the top
    // of the gradient and the fourth the bottom.
    const auto colours = ImageHelpers::dominantColors(*image, 4, &unavailable);
    // A gradient needs two colours. The tool's own reason is added to the message when it gave
    // one.
    if (colours.size() < 2) {
        if (!unavailable.isEmpty())
            fail(QStringLiteral("Couldn't extract colors from screenshot. "), unavailable);
        else
            setStatus(QStringLiteral("Couldn't extract colors from screenshot."), StatusKind::failure);
        return;
    }
    const QColor dark = colours.first().toRgb();
    const QColor light = colours.last().toRgb();
    const bool saved = edit(project->id, [&](ScreenshotProject &p) {
        p.customTopRed = dark.redF();
        p.customTopGreen = dark.greenF();
        p.customTopBlue = dark.blueF();
        p.customBottomRed = light.redF();
        p.customBottomGreen = light.greenF();
        p.customBottomBlue = light.blueF();
        p.useCustomPalette = true;
    });
    if (saved) setStatus(QStringLiteral("Applied a palette extracted from your screenshot."));
}

QCoro::Task<> ScreenshotStudioModel::removeBackground() {
    const auto project = selectedProject();
    // One removal at a time: a second call during the wait ends here without touching the status
    // line.
    if (!project || m_processing) co_return;
    const auto image = project->screenshotImage();
    if (!image) co_return;
    // Kept because another project may be selected during the wait; the result goes to the project
    // it was started for.
    const PersistentId id = project->id;
    m_processing = true;
    Q_EMIT busyChanged();
    setStatus(std::nullopt);
    // The model may be destroyed while the tool runs. After the wait, no member may be touched
    // until this pointer has been checked.
    QPointer self(this);
    // The handlers below just record what went wrong, as the model may already be gone when they
    // run. It is reported after the check.
    std::optional<QString> failure;
    bool noSubject = false;
    QImage cut;
    try {
        auto lifting = m_tools.liftSubject(*image);
        cut = co_await std::move(lifting);
    } catch (const ImageToolException &error) {
        noSubject = error.error() == ImageToolError::noSubject;
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // Tested before the general failure, because a missing subject fills in both and has its own,
    // more helpful message.
    if (noSubject)
        setStatus(QStringLiteral("Couldn't find a subject. Try a clearer shot."), StatusKind::failure);
    else if (failure)
        fail(QStringLiteral("Background removal failed: "), *failure);
    else if (!m_store.fetch<ScreenshotProject>(id))
        setStatus(std::nullopt);   // the project went away meanwhile
    else if (edit(id, [&](ScreenshotProject &p) { p.setScreenshotImage(cut); }))
        setStatus(QStringLiteral("Background removed."));
    // Each outcome above falls through to here, so the flag can't stay set while the model lives.
    m_processing = false;
    Q_EMIT busyChanged();
}

// Two waits in a row: the text is read from the picture, then a headline and subheadline are
// drafted from it and the app's name. The status line follows each step.
QCoro::Task<> ScreenshotStudioModel::suggestHeadline() {
    const auto project = selectedProject();
    if (!project || m_suggesting) co_return;
    const auto image = project->screenshotImage();
    if (!image) co_return;
    const PersistentId id = project->id;
    m_suggesting = true;
    Q_EMIT busyChanged();
    setStatus(QStringLiteral("Reading screenshot text\u2026"), StatusKind::progress);
    QPointer self(this);
    std::optional<QString> failure;
    std::pair<QString, QString> answer;
    try {
        auto recognition = m_tools.recognizeText(*image);
        const QString text = co_await std::move(recognition);
        // Checked between the waits as well, since the next line already touches the model.
        if (!self) co_return;
        setStatus(QStringLiteral("Drafting headline\u2026"), StatusKind::progress);
        auto drafting = m_tools.headlineFromText(project->name, text);
        answer = co_await std::move(drafting);
    } catch (const ImageToolException &error) {
        failure = error.description();
    } catch (const AIError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // Cleared before the outcome is looked at, so the early returns below can't leave the model
    // busy.
    m_suggesting = false;
    Q_EMIT busyChanged();
    if (failure) {
        fail(QStringLiteral("Suggestion failed: "), *failure);
        co_return;
    }
    // Without this test, edit() would just return false for a deleted project and the progress
    // message would stay on the status line.
    if (!m_store.fetch<ScreenshotProject>(id)) {
        setStatus(std::nullopt);   // the project went away meanwhile
        co_return;
    }
    // The locale active now, after the answer arrived, decides where it goes.
    const auto current = selectedProject();
    bool saved = false;
    // An entry receives the answer only if the same project is still shown. If the user went from
    // one added locale to another meanwhile, the second gets it; if another project is shown, the
    // answer goes to the original project's own texts.
    if (current && current->id == id && activeEntry()) {
        // The subheadline is tried only once the headline is saved. A failure leaves its own
        // message, which the success line below then doesn't replace.
        saved = editActiveText(true, answer.first) && editActiveText(false, answer.second);
    } else {
        saved = edit(id, [&](ScreenshotProject &p) {
            p.headline = answer.first;
            p.subheadline = answer.second;
        });
    }
    if (saved) setStatus(QStringLiteral("Suggested. Edit to taste."));
}

// ---- Preview and export -------------------------------------------------------------------------

std::optional<ScreenshotCanvas> ScreenshotStudioModel::previewCanvas() const {
    const auto project = selectedProject();
    if (!project) return std::nullopt;
    // Both pictures come from the model's caches, so redrawing after a text edit needn't decode
    // them again.
    ScreenshotCanvas::Pictures pictures{screenshot(*project), m_backgrounds.image(project->id, project->backgroundImageData)};
    // The entry's texts are passed even when empty: an untranslated headline shows as empty
    // instead of falling back to the project's.
    if (const auto entry = activeEntry()) return ScreenshotCanvas(*project, std::move(pictures), entry->headline, entry->subheadline);
    return ScreenshotCanvas(*project, std::move(pictures));
}

std::optional<QImage> ScreenshotStudioModel::screenshot(const ScreenshotProject &project) const {
    return m_screenshots.image(project.id, project.screenshotData);
}

QString ScreenshotStudioModel::presetFilePart(CanvasPreset preset) {
    // Spaces become hyphens and double quotes are dropped: a value such as 6.9" tall would give
    // 6.9-tall.
    return rawValue(preset).replace(u' ', u'-').remove(u'"');
}

QString ScreenshotStudioModel::exportFileName(const ScreenshotProject &project) {
    // Replaces in a copy, so the project's name keeps its spaces. "Screenshot 1" gives a file name
    // that starts with "Screenshot-1-".
    return QString(project.name).replace(u' ', u'-') + u'-' + presetFilePart(project.preset()) + QStringLiteral(".png");
}

void ScreenshotStudioModel::setExporting(bool exporting) {
    if (m_exporting == exporting) return;
    m_exporting = exporting;
    Q_EMIT busyChanged();
}

void ScreenshotStudioModel::exportPNG(const QString &path) {
    const auto project = selectedProject();
    if (!project) return;
    // The same canvas renders the picture and later answers cutsText(), so the note about cut text
    // describes the file just saved.
    const ScreenshotCanvas canvas(*project);
    const auto png = canvas.renderPNG();
    if (!png) {
        setStatus(QStringLiteral("Couldn't encode PNG."), StatusKind::failure);
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing file at the path as it was.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. Comparing the written count with the
    // size also catches a partial write.
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit()) {
        fail(QStringLiteral("Save failed: "), file.errorString());
        return;
    }
    QString saved = QStringLiteral("Saved to ") + QFileInfo(path).fileName();
    if (canvas.cutsText()) saved += QStringLiteral(" (its text is cut so the screenshot keeps its room)");
    // A picture whose file the data file was copied without is drawn as never set: the
    // line says which is left out, and how to bring it back.
    bool without = false;
    // Both pictures are checked, so one message can name both. With just the screenshot missing it
    // reads "Saved to a.png, without its screenshot. " and then the text about the missing file.
    for (const auto &[data, what] : {std::pair{&project->screenshotData, QStringLiteral("screenshot")},
                                     std::pair{&project->backgroundImageData, QStringLiteral("background art")}}) {
        if (!data->isMissing()) continue;
        saved += QStringLiteral(", without its %1. ").arg(what) + data->missingText();
        without = true;
    }
    // A missing picture turns the message into a warning; cut text alone still counts as success.
    setStatus(saved, without ? StatusKind::warning : StatusKind::success);
}

// ---- Status --------------------------------------------------------------------------------------

void ScreenshotStudioModel::setStatus(std::optional<QString> message, StatusKind kind) {
    // No message clears the line. Text and kind are both set before the signal, so a listener
    // never sees a new text with the old kind.
    m_status = std::move(message);
    m_statusKind = kind;
    Q_EMIT statusChanged();
}

void ScreenshotStudioModel::fail(const QString &prefix, const QString &description) {
    setStatus(prefix + description, StatusKind::failure);
}

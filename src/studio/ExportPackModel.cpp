/*
 * Keeps the lists behind the release pack screen (rows, picks, checklist count, status text) and
 * runs the export itself. The store's change signal drives reload(), which rebuilds the rows and
 * announces them; the selection is kept apart from the rows, as ids. exportPack() copies the
 * picked records out of the store, builds the sites into a temporary folder, then hands the copies
 * to a worker that lays out the files and zips them. Rows that aren't ready and sites that fail to
 * build are collected as left-out lines for the README, while a failed write ends the export with
 * an error status.
 */
#include "studio/ExportPackModel.h"

#include "store/ObjectStore.h"
#include "store/SiteProject.h"
#include "platform/OffThread.h"
#include "platform/CountText.h"
#include "studio/IconSpec.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace {

const QString separator = QStringLiteral(" · ");

// This order is also the order inside the pack, since the export walks the rows to collect the
// picked records.
template <class T>
QList<T> newestFirst(ObjectStore &store) {
    return store.fetch(Query<T>().orderBy(&T::updatedAt, SortOrder::Descending));
}

// What one project of a kind is called in the README's list of what was left out.
QString itemNoun(ExportPackModel::Kind kind) {
    switch (kind) {
    case ExportPackModel::Kind::screenshots: return QStringLiteral("Screenshot");
    case ExportPackModel::Kind::icons: return QStringLiteral("Icon");
    case ExportPackModel::Kind::promos: return QStringLiteral("Promo graphic");
    case ExportPackModel::Kind::drafts: return QStringLiteral("Draft");
    case ExportPackModel::Kind::sites: return QStringLiteral("Site");
    }
    // Reached for a value outside the enum; leaving out a default case lets the compiler warn when
    // a new kind isn't handled.
    return {};
}

// Why a project's picture can't be packed: its file missing (the data file copied without
// its folder of images), else the kind's own words.
QString unreadyText(const ExternalData &data, const QString &otherwise) {
    if (!data.isMissing()) return otherwise;
    // Names the folder that holds the file, not the file: for /a/b/c.png the text says to copy b.
    return QStringLiteral("image file missing: copy %1 along with the data file").arg(QFileInfo(QFileInfo(data.filePath()).absolutePath()).fileName());
}

// A copy whose image bytes are read now and held in memory, so a worker
// thread never shares the store's lazily read state.
ExternalData detached(const ExternalData &data) { return data.isNull() ? ExternalData() : ExternalData(data.bytes()); }

}

// Code that goes through the kinds uses this list, so a kind missing here would be neither
// preselected nor counted by nothingToExport(). The static lives until the program ends, so the
// returned reference stays valid.
const QList<ExportPackModel::Kind> &ExportPackModel::kinds() {
    static const QList<Kind> all{Kind::screenshots, Kind::icons, Kind::promos, Kind::drafts, Kind::sites};
    return all;
}

// One step shared by the whole process, returned by mutable reference so that it can be assigned
// from outside. exportPack() takes its step as a parameter and copes with an empty one.
ExportPackModel::SiteBuildStep &ExportPackModel::sharedSiteBuildStep() {
    static SiteBuildStep step;
    return step;
}

// These are the record types the rows and the checklist count are read from; a row that starts to
// depend on another type needs its case here, or it goes stale. Passing this as the context ends
// the connection when the model is destroyed.
ExportPackModel::ExportPackModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        switch (type) {
        case ModelType::ScreenshotProject:
        case ModelType::IconProject:
        case ModelType::PromoGraphicProject:
        case ModelType::MetadataDraft:
        case ModelType::LocaleMetadata:
        case ModelType::SiteProject:
        case ModelType::ChecklistItem: reload(); break;
        default: break;
        }
    });
    reload();
}

// ---- Lists --------------------------------------------------------------------------------

bool ExportPackModel::decodes(const ExternalData &data) const { return picture(data).decodes; }

// Answers whether an image decodes and whether it has transparency, decoding it once and then
// answering from a cache. An image with a file is keyed by its path, so a repeated question needs
// no read; one without is keyed by hash and size, as in inline:123:2048. The cache has no lock, so
// calls must stay on one thread.
ExportPackModel::Picture ExportPackModel::picture(const ExternalData &data) const {
    if (data.isNull()) return {};
    const QString file = data.filePath();
    const QByteArray bytes = file.isEmpty() ? data.bytes() : QByteArray();
    const QString key = file.isEmpty() ? QStringLiteral("inline:") + QString::number(qHash(bytes)) + u':' + QString::number(bytes.size())
                                       : file;
    // The store never rewrites a picture's file (a new picture gets a new
    // file), so an answer holds for the whole run, across screens.
    static QHash<QString, Picture> answers;
    if (const auto found = answers.constFind(key); found != answers.cend()) return *found;
    const auto image = ImageCoding::decode(data);
    // Transparency is examined only when the decode gave an image; the && keeps the empty optional
    // from being dereferenced.
    const Picture answer{image.has_value(), image && IconSpec::hasTransparency(*image)};
    // A missing file may come back (the folder copied in later): that answer isn't kept.
    if (!data.isMissing()) answers.insert(key, answer);
    return answer;
}

// The detail text serves twice: beside the row on screen, and as the reason in the README when a
// row that isn't ready was picked.
QList<ExportPackModel::Row> ExportPackModel::screenshotRows() {
    QList<Row> rows;
    for (const auto &p : newestFirst<ScreenshotProject>(m_store)) {
        const bool ready = decodes(p.screenshotData);
        rows.append({p.id, p.name + separator + rawValue(p.preset()), ready ? QStringLiteral("ready") : unreadyText(p.screenshotData, QStringLiteral("no source image")),
                     p.updatedAt, ready});
    }
    return rows;
}

QList<ExportPackModel::Row> ExportPackModel::iconRows() {
    QList<Row> rows;
    for (const auto &p : newestFirst<IconProject>(m_store)) {
        const Picture master = picture(p.masterImageData);
        // Packed all the same, as Icon Lab exports it; the README says what to fix.
        const QString detail = !master.decodes      ? unreadyText(p.masterImageData, QStringLiteral("no master image"))
                               : master.transparent ? QStringLiteral("1024 master loaded") + separator + transparentMasterNote()
                                                    : QStringLiteral("1024 master loaded");
        rows.append({p.id, p.name, detail, p.updatedAt, master.decodes});
    }
    return rows;
}

QList<ExportPackModel::Row> ExportPackModel::promoRows() {
    QList<Row> rows;
    for (const auto &p : newestFirst<PromoGraphicProject>(m_store)) {
        const bool ready = decodes(p.artworkData);
        rows.append({p.id, p.name + separator + rawValue(p.preset()), ready ? QStringLiteral("ready") : unreadyText(p.artworkData, QStringLiteral("no artwork yet")),
                     p.updatedAt, ready});
    }
    return rows;
}

QList<ExportPackModel::Row> ExportPackModel::draftRows() {
    // One read of every further locale, grouped by draft in the store's order.
    QHash<PersistentId, QStringList> locales;
    // A locale with no draft is skipped, since its link is dereferenced to make the key.
    for (const auto &locale : m_store.fetch<LocaleMetadata>())
        if (locale.draft) locales[*locale.draft] << locale.locale;
    QList<Row> rows;
    for (const auto &d : newestFirst<MetadataDraft>(m_store)) {
        const QStringList further = locales.value(d.id);
        // The app name alone decides readiness: a draft with other fields filled but no name
        // counts as empty and is left out of the pack.
        rows.append({d.id, draftTitle(d, further), draftDetail(d, further), d.updatedAt, !d.appName.isEmpty()});
    }
    return rows;
}

QList<ExportPackModel::Row> ExportPackModel::siteRows() {
    // Every site is built as Site Studio builds it, with or without a linked listing; the
    // generator's own refusal (a failure the user can fix) goes to the README.
    QList<Row> rows;
    for (const auto &s : newestFirst<SiteProject>(m_store))
        rows.append({s.id, s.name + separator + rawValue(s.theme()), QStringLiteral("ready to build"), s.updatedAt, true});
    return rows;
}

QString ExportPackModel::transparentMasterNote() {
    return QStringLiteral("transparent areas: App Store Connect refuses its App Store icon (see README.md)");
}


// Replaces the rows of every kind but leaves the selection alone, so picks survive a change in the
// store. Both signals come after all the fields are set, so a listener never sees new rows beside
// an old checklist count.
void ExportPackModel::reload() {
    m_rows[int(Kind::screenshots)] = screenshotRows();
    m_rows[int(Kind::icons)] = iconRows();
    m_rows[int(Kind::promos)] = promoRows();
    m_rows[int(Kind::drafts)] = draftRows();
    m_rows[int(Kind::sites)] = siteRows();
    m_checklistCount = int(m_store.fetch<ChecklistItem>().size());
    Q_EMIT listsChanged();
    Q_EMIT changed();
}

// A draft Spring in en-US with no further locales reads "Spring · en-US"; with further ones, their
// count follows after a plus sign.
QString ExportPackModel::draftTitle(const MetadataDraft &draft, const QStringList &furtherLocales) {
    QString title = draft.name + separator + draft.locale;
    const auto n = furtherLocales.size();
    if (n >= 1) title += QStringLiteral(" + ") + CountText::of(n) + QStringLiteral(" locale") + (n == 1 ? QString() : QStringLiteral("s"));
    return title;
}

QString ExportPackModel::draftDetail(const MetadataDraft &draft, const QStringList &furtherLocales) {
    const QStringList codes = QStringList{draft.locale} + furtherLocales;
    // At most six codes are shown, the draft's own first. With eight codes a named draft lists six
    // and then an ellipsis; with exactly six there is none.
    const QString joined = codes.mid(0, 6).join(QStringLiteral(", "));
    if (draft.appName.isEmpty()) return QStringLiteral("empty draft") + separator + joined;
    return draft.appName + separator + joined + (codes.size() > 6 ? QStringLiteral("…") : QString());
}

// ---- Selection ----------------------------------------------------------------------------------

void ExportPackModel::setSelected(Kind kind, const PersistentId &id, bool selected) {
    auto &set = m_selection[int(kind)];
    // Setting the state an id already has emits nothing, so a view that writes its state back
    // can't start a loop of signals.
    if (selected == set.contains(id)) return;
    if (selected) set.insert(id);
    else set.remove(id);
    Q_EMIT changed();
}

QString ExportPackModel::toggleAllTitle(Kind kind) const {
    // The same comparison of sizes as in toggleAll(), so that the label names what a click will
    // do.
    return selection(kind).size() == rows(kind).size() ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
}

void ExportPackModel::toggleAll(Kind kind) {
    auto &set = m_selection[int(kind)];
    if (set.size() == rows(kind).size()) {
        set.clear();
    } else {
        // Clearing before the refill also drops ids whose rows are gone, which leaves the set
        // equal to the rows shown.
        set.clear();
        for (const auto &row : rows(kind)) set.insert(row.id);
    }
    Q_EMIT changed();
}

void ExportPackModel::preselectReady() {
    for (const auto kind : kinds()) {
        auto &set = m_selection[int(kind)];
        // A section that already has picks is left as it is, so the user's own choice isn't
        // widened. A section with none gets its ready rows on each call.
        if (!set.isEmpty()) continue;
        for (const auto &row : rows(kind))
            if (row.ready) set.insert(row.id);
    }
    Q_EMIT changed();
}

void ExportPackModel::seedChecklistIfNeeded() {
    // Handles just the failure; a changed checklist count arrives through the store's signal and
    // reload().
    if (const auto error = ChecklistItem::seedIfEmpty(m_store)) {
        setStatus(QStringLiteral("Couldn't save the checklist: ") + error->description(), true);
        Q_EMIT changed();
    }
}

void ExportPackModel::setIncludeChecklist(bool include) {
    if (m_includeChecklist == include) return;
    m_includeChecklist = include;
    Q_EMIT changed();
}

QString ExportPackModel::checklistToggleLabel() const {
    return QStringLiteral("Include launch checklist (") + CountText::of(m_checklistCount) +
           (m_checklistCount == 1 ? QStringLiteral(" item)") : QStringLiteral(" items)"));
}

// The checklist alone is enough for a pack, even with no project picked.
bool ExportPackModel::nothingToExport() const {
    for (const auto kind : kinds())
        if (!selection(kind).isEmpty()) return false;
    return !m_includeChecklist;
}

QString ExportPackModel::exportButtonLabel() const {
    return m_exporting ? QStringLiteral("Building pack…") : QStringLiteral("Export pack as .zip");
}

QString ExportPackModel::defaultFileName() { return QStringLiteral("Release Pack.zip"); }

// ---- Texts -----------------------------------------------------------------------------------------

QString ExportPackModel::sectionTitle(Kind kind) {
    switch (kind) {
    case Kind::screenshots: return QStringLiteral("Screenshots");
    case Kind::icons: return QStringLiteral("Icons");
    case Kind::promos: return QStringLiteral("Promo graphics");
    case Kind::drafts: return QStringLiteral("Metadata drafts");
    case Kind::sites: return QStringLiteral("Sites");
    }
    return {};
}

QString ExportPackModel::sectionSymbol(Kind kind) {
    switch (kind) {
    case Kind::screenshots: return QStringLiteral("photo.on.rectangle.angled");
    case Kind::icons: return QStringLiteral("app.gift.fill");
    case Kind::promos: return QStringLiteral("rectangle.3.group.fill");
    case Kind::drafts: return QStringLiteral("text.alignleft");
    case Kind::sites: return QStringLiteral("globe");
    }
    return {};
}

QString ExportPackModel::emptyText(Kind kind) {
    switch (kind) {
    case Kind::screenshots: return QStringLiteral("No screenshot projects yet.");
    case Kind::icons: return QStringLiteral("No icons yet.");
    case Kind::promos: return QStringLiteral("No promo graphics yet.");
    case Kind::drafts: return QStringLiteral("No drafts yet.");
    case Kind::sites: return QStringLiteral("No marketing sites yet.");
    }
    return {};
}

// Tiles have their own wording for two kinds; the others, and a kind added later, take the section
// title.
QString ExportPackModel::tileTitle(Kind kind) {
    switch (kind) {
    case Kind::promos: return QStringLiteral("Promo");
    case Kind::drafts: return QStringLiteral("Drafts");
    default: return sectionTitle(kind);
    }
}

// ---- Export ---------------------------------------------------------------------------------------------

void ExportPackModel::setStatus(const QString &message, bool failure) {
    // Emits nothing itself: a caller must emit changed() afterwards for the new text to show.
    m_status = message;
    m_statusFailure = failure;
}

// A coroutine that suspends while sites build and while the worker runs. The path and the build
// step are taken by value because the caller's own may be gone when it resumes.
QCoro::Task<void> ExportPackModel::exportPack(QString zipPath, SiteBuildStep buildSite) {
    // A second call during a running export returns at once and leaves the status untouched.
    if (m_exporting) co_return;
    m_exporting = true;
    Q_EMIT changed();
    // The model may be destroyed during a wait, so after each co_await this pointer is checked
    // before any member is used.
    QPointer<ExportPackModel> self(this);

    ExportPack::Contents contents;
    // The picked records, in list order; a picked project deleted since is not found and left alone.
    auto picked = [&](Kind kind, auto fetchOne, auto take) {
        // Walks the rows instead of the selection, because a set has no stable order.
        for (const auto &row : rows(kind)) {
            if (!isSelected(kind, row.id)) continue;
            auto record = fetchOne(row.id);
            if (!record) continue;
            if (!row.ready) {
                // For example: Icon "Foo": no master image.
                contents.leftOut << QStringLiteral("%1 \"%2\": %3.").arg(itemNoun(kind), record->name, row.detail);
                continue;
            }
            take(*record);
        }
    };
    picked(Kind::screenshots, [&](const PersistentId &id) { return m_store.fetch<ScreenshotProject>(id); },
           [&](ScreenshotProject project) {
               // Both images are read here, before the worker starts; the worker then reads bytes
               // in memory and not the store.
               project.screenshotData = detached(project.screenshotData);
               project.backgroundImageData = detached(project.backgroundImageData);
               contents.screenshots.append({project, m_store.children<ScreenshotLocaleEntry>(project.id)});
           });
    picked(Kind::icons, [&](const PersistentId &id) { return m_store.fetch<IconProject>(id); },
           [&](IconProject project) {
               project.masterImageData = detached(project.masterImageData);
               contents.icons.append(project);
           });
    picked(Kind::promos, [&](const PersistentId &id) { return m_store.fetch<PromoGraphicProject>(id); },
           [&](PromoGraphicProject project) {
               project.artworkData = detached(project.artworkData);
               contents.promos.append(project);
           });
    picked(Kind::drafts, [&](const PersistentId &id) { return m_store.fetch<MetadataDraft>(id); },
           [&](MetadataDraft draft) {
               // Cleared instead of detached: the pack takes text from a draft, so its icon
               // needn't be read, and no lazily read image reaches the worker.
               draft.cachedIconData = ExternalData();
               contents.drafts.append({draft, m_store.children<LocaleMetadata>(draft.id)});
           });
    // Site records stay out of the contents, which take just the names of the folders once they
    // are built.
    QList<SiteProject> sites;
    picked(Kind::sites, [&](const PersistentId &id) { return m_store.fetch<SiteProject>(id); },
           [&](const SiteProject &site) { sites.append(site); });
    // Left unset, the optional means the checklist wasn't asked for; an empty list means it was,
    // but has no items.
    if (m_includeChecklist)
        contents.checklist = m_store.fetch(Query<ChecklistItem>().orderBy(&ChecklistItem::order, SortOrder::Ascending));

    // Empty means all is well so far. The later steps test it, and the first error in it becomes
    // the status.
    QString failure;
    // Deletes its folder when the coroutine's frame ends. The worker's future is awaited within
    // that frame, so the folder outlasts the zipping.
    QTemporaryDir staging;
    if (!staging.isValid()) failure = QStringLiteral("Couldn't create a staging folder: ") + staging.errorString();

    // Sites are built first, on this thread: the generator reads the store.
    const QString sitesFolder = QDir(staging.path()).filePath(ExportPack::sitesFolder());
    for (const auto &site : sites) {
        if (!failure.isEmpty()) break;
        if (!buildSite) {
            // A missing generator costs the sites, not the pack: each picked site gets its line
            // and the rest is still exported.
            contents.leftOut << QStringLiteral("Site \"%1\": the site generator isn't available.").arg(site.name);
            continue;
        }
        QString folder;
        try {
            folder = ExportPack::newFolder(sitesFolder, site.name);
            auto task = buildSite(m_store, site, folder);
            co_await std::move(task);
            // The name is read back from the folder, as newFolder() may have altered it: two sites
            // called Home become Home and "Home 2".
            contents.sites << QFileInfo(folder).fileName();
        } catch (const ExportPack::PackError &error) {
            // This handler must come before the one for std::exception, from which PackError
            // derives. The other way round, a failed write would pass for one site left out
            // instead of ending the export.
            failure = error.description();
        } catch (const std::exception &error) {
            contents.leftOut << QStringLiteral("Site \"%1\": %2").arg(site.name, QString::fromUtf8(error.what()));
            // A half-built site would otherwise be zipped with everything else in staging. The
            // test for an empty name matters: QDir takes an empty path as the current directory,
            // which would then be deleted.
            if (!folder.isEmpty()) QDir(folder).removeRecursively();   // a part of our own staging folder
        }
        // Placed after the handlers so that it covers a build that threw as well as one that
        // finished; the handlers themselves touch only locals.
        if (!self) co_return;
    }

    qsizetype leftOut = contents.leftOut.size();
    qsizetype warnings = 0;
    if (failure.isEmpty()) {
        // Rendering, encoding and zipping on a worker thread, on copies.
        const QString stagingPath = staging.path();
        // The lambda captures copies and never the model, so it can finish even if the model goes
        // away. Layout must come before zipping, which archives what it finds in the folder. A
        // PackError is turned into text here, and an empty text means success.
        auto future = QtConcurrent::run(OffThread::pool(), [contents, stagingPath, zipPath]() -> std::pair<QString, ExportPack::Notes> {
            try {
                auto notes = ExportPack::layOut(contents, stagingPath);
                ExportPack::zipFolder(stagingPath, zipPath);
                return {QString(), std::move(notes)};
            } catch (const ExportPack::PackError &error) {
                return {error.description(), {}};
            }
        });
        const auto [error, notes] = co_await future;
        if (!self) co_return;
        failure = error;
        // Replaces the earlier count, since layOut() can leave out further items that fail to
        // render.
        leftOut = notes.leftOut.size();
        warnings = notes.warnings.size();
    }

    if (failure.isEmpty()) {
        // Set on success only, so after a failed export it still names the last archive that was
        // written.
        m_lastExport = zipPath;
        setStatus(savedText(QFileInfo(zipPath).fileName(), warnings, leftOut), false);
    } else {
        setStatus(QStringLiteral("Export failed: ") + failure, true);
    }
    // Lowered after the status is set and before the signal, so listeners see the finished state
    // and its message together.
    m_exporting = false;
    Q_EMIT changed();
}

// With one warning and two left out: "Saved Release Pack.zip — 1 to fix before you upload, 2 left
// out, see README.md". With neither, the text stops after the file name.
QString ExportPackModel::savedText(const QString &fileName, qsizetype warnings, qsizetype leftOut) {
    QStringList notes;
    if (warnings > 0) notes << (warnings == 1 ? QStringLiteral("1 to fix before you upload") : QStringLiteral("%1 to fix before you upload").arg(warnings));
    if (leftOut > 0) notes << QStringLiteral("%1 left out").arg(leftOut);
    QString text = QStringLiteral("Saved ") + fileName;
    if (!notes.isEmpty()) text += QStringLiteral(" — ") + notes.join(QStringLiteral(", ")) + QStringLiteral(", see README.md");
    return text;
}

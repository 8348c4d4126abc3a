#include "studio/PromoGraphicsModel.h"

#include "platform/SafePath.h"
#include "store/ObjectStore.h"
#include "studio/ImageImport.h"
#include "studio/ProjectSelection.h"

#include <QColor>
#include <QFileInfo>
#include <QSaveFile>

PromoGraphicsModel::PromoGraphicsModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::PromoGraphicProject) reload();
    });
    reload();
}

// ---- Projects -------------------------------------------------------------------------

void PromoGraphicsModel::reload() {
    m_projects = m_store.fetch(Query<PromoGraphicProject>().orderBy(&PromoGraphicProject::updatedAt, SortOrder::Descending));
    Q_EMIT projectsChanged();
}

std::optional<PromoGraphicProject> PromoGraphicsModel::currentProject() const {
    return ProjectSelection::shown(m_projects, m_selectedID);
}

void PromoGraphicsModel::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    Q_EMIT projectsChanged();
}

void PromoGraphicsModel::select(const PersistentId &id) { setSelectedID(id); }

void PromoGraphicsModel::ensureSelection() {
    if (m_projects.isEmpty()) {
        createProject();
        return;
    }
    if (!m_selectedID) setSelectedID(m_projects.first().id);
}

void PromoGraphicsModel::createProject() {
    auto project = PromoGraphicProject::create(QStringLiteral("Promo ") + QString::number(m_projects.size() + 1));
    if (auto error = m_store.insert(project)) {
        setStatus(QStringLiteral("Couldn't create the promo graphic: ") + error->description(), StatusKind::failure);
        return;
    }
    setSelectedID(project.id);
}

void PromoGraphicsModel::duplicateProject() {
    const auto source = currentProject();
    if (!source) return;
    auto copy = PromoGraphicProject::create(source->name + QStringLiteral(" copy"));
    // The stored texts as they are, even a preset or palette that names nothing.
    copy.conceptText = source->conceptText;
    copy.headline = source->headline;
    copy.subheadline = source->subheadline;
    copy.presetRaw = source->presetRaw;
    copy.paletteID = source->paletteID;
    copy.alignmentRaw = source->alignmentRaw;
    copy.textRed = source->textRed;
    copy.textGreen = source->textGreen;
    copy.textBlue = source->textBlue;
    copy.textAlpha = source->textAlpha;
    if (const auto bytes = source->artworkData.value()) copy.artworkData = *bytes;
    if (auto error = m_store.insert(copy)) {
        setStatus(QStringLiteral("Couldn't duplicate the promo graphic: ") + error->description(), StatusKind::failure);
        return;
    }
    setSelectedID(copy.id);
}

void PromoGraphicsModel::renameProject(const QString &name) {
    editCurrent([&](PromoGraphicProject &project) { project.name = name; });
}

void PromoGraphicsModel::deleteProject() {
    const auto project = currentProject();
    if (!project) return;
    if (auto error = m_store.remove(project->id)) {
        setStatus(QStringLiteral("Couldn't delete the promo graphic: ") + error->description(), StatusKind::failure);
        return;
    }
    // The list is newest first: the most recently edited remaining project.
    setSelectedID(ProjectSelection::nextAfter(m_projects, project->id));
}

bool PromoGraphicsModel::editCurrent(const std::function<void(PromoGraphicProject &)> &change) {
    const auto current = currentProject();
    if (!current) return false;
    auto project = m_store.fetch<PromoGraphicProject>(current->id);
    if (!project) return false;
    change(*project);
    project->updatedAt = modelNow();
    if (auto error = m_store.save(*project)) {
        setStatus(QStringLiteral("Couldn't save your changes: ") + error->description(), StatusKind::failure);
        return false;
    }
    return true;
}

// ---- Edits -------------------------------------------------------------------------------

void PromoGraphicsModel::setPreset(PromoPreset preset) {
    editCurrent([&](PromoGraphicProject &p) { p.setPreset(preset); });
}

void PromoGraphicsModel::setConcept(const QString &text) {
    editCurrent([&](PromoGraphicProject &p) { p.conceptText = text; });
}

void PromoGraphicsModel::setHeadline(const QString &text) {
    editCurrent([&](PromoGraphicProject &p) { p.headline = text; });
}

void PromoGraphicsModel::setSubheadline(const QString &text) {
    editCurrent([&](PromoGraphicProject &p) { p.subheadline = text; });
}

void PromoGraphicsModel::setAlignment(HeadlineAlignment alignment) {
    editCurrent([&](PromoGraphicProject &p) { p.alignmentRaw = rawValue(alignment); });
}

void PromoGraphicsModel::setTextColor(const QColor &color) {
    editCurrent([&](PromoGraphicProject &p) { p.setTextColor(RgbaColor::fromQColor(color)); });
}

void PromoGraphicsModel::choosePalette(const QString &paletteID) {
    editCurrent([&](PromoGraphicProject &p) { p.paletteID = paletteID; });
}

// ---- Artwork ---------------------------------------------------------------------------------

bool PromoGraphicsModel::setArtworkImage(const QImage &image) {
    // Pixels no preset can show would only slow every decode down.
    const QSize kept = PromoCanvas::artworkSizeFor(image.size());
    const auto png =
        ImageCoding::encodePng(kept == image.size() ? image : image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!png) {
        setStatus(QStringLiteral("Couldn't import the image: it couldn't be stored as PNG."), StatusKind::failure);
        return false;
    }
    return editCurrent([&](PromoGraphicProject &p) { p.artworkData = *png; });
}

bool PromoGraphicsModel::importArtwork(const QString &path) {
    if (!currentProject()) return false;
    QString error;
    const auto image = ImageImport::read(path, &error);
    if (!image) {
        setStatus(QStringLiteral("Couldn't import the image: ") + error, StatusKind::failure);
        return false;
    }
    return setArtworkImage(*image);
}

bool PromoGraphicsModel::acceptDrop(const QList<QUrl> &urls) {
    if (urls.isEmpty() || !currentProject()) return false;
    const QUrl &first = urls.first();
    if (!first.isLocalFile()) {
        setStatus(QStringLiteral("Couldn't import the image: only files on this computer can be dropped."), StatusKind::failure);
        return false;
    }
    return importArtwork(first.toLocalFile());
}

void PromoGraphicsModel::removeArtwork() {
    editCurrent([](PromoGraphicProject &p) { p.artworkData = std::nullopt; });
}

std::optional<QImage> PromoGraphicsModel::artwork(const PromoGraphicProject &project) const {
    return m_images.image(project.id, project.artworkData);
}

// ---- Preview and export -------------------------------------------------------------------------

std::optional<PromoCanvas> PromoGraphicsModel::previewCanvas() const {
    auto project = currentProject();
    if (!project) return std::nullopt;
    auto image = artwork(*project);
    return PromoCanvas(std::move(*project), std::move(image));
}

QString PromoGraphicsModel::presetFilePart(PromoPreset preset) {
    return rawValue(preset).replace(u' ', u'-').replace(u'/', u'-');
}

QString PromoGraphicsModel::exportFileName(const PromoGraphicProject &project) {
    const QString name = QString(project.name).replace(u' ', u'-') + u'-' + presetFilePart(project.preset()) + QStringLiteral(".png");
    return SafePath::component(name, QStringLiteral("Promo.png"));
}

void PromoGraphicsModel::setExporting(bool exporting) {
    if (m_exporting == exporting) return;
    m_exporting = exporting;
    Q_EMIT busyChanged();
}

std::optional<QByteArray> PromoGraphicsModel::renderExport() {
    const auto canvas = previewCanvas();
    if (!canvas) return std::nullopt;
    auto png = canvas->renderPNG();
    if (!png) setStatus(QStringLiteral("Couldn't render."), StatusKind::failure);
    return png;
}

bool PromoGraphicsModel::saveExport(const QByteArray &png, const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        setStatus(QStringLiteral("Save failed: ") + file.errorString(), StatusKind::failure);
        return false;
    }
    setStatus(QStringLiteral("Saved ") + QFileInfo(path).fileName(), StatusKind::success);
    return true;
}

// ---- Status ------------------------------------------------------------------------------------------

void PromoGraphicsModel::setStatus(const QString &message, StatusKind kind) {
    m_status = message;
    m_statusKind = kind;
    Q_EMIT statusChanged();
}

#include "studio/IconLabModel.h"

#include "store/ObjectStore.h"
#include "studio/IconSpec.h"
#include "studio/ImageImport.h"
#include "studio/ProjectSelection.h"

#include <QColor>
#include <QFileInfo>

IconLabModel::IconLabModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::IconProject) reload();
    });
    reload();
}

// ---- Projects -------------------------------------------------------------------------

void IconLabModel::reload() {
    m_projects = m_store.fetch(Query<IconProject>().orderBy(&IconProject::updatedAt, SortOrder::Descending));
    Q_EMIT projectsChanged();
}

std::optional<IconProject> IconLabModel::currentProject() const { return ProjectSelection::shown(m_projects, m_selectedID); }

void IconLabModel::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    Q_EMIT projectsChanged();
}

void IconLabModel::select(const PersistentId &id) { setSelectedID(id); }

void IconLabModel::ensureProject() {
    if (m_projects.isEmpty()) {
        createProject();
        return;
    }
    if (!m_selectedID) setSelectedID(m_projects.first().id);
}

void IconLabModel::createProject() {
    auto project = IconProject::create(QStringLiteral("Icon ") + QString::number(m_projects.size() + 1));
    if (auto error = m_store.insert(project)) {
        setStatus(QStringLiteral("Couldn't create the icon: ") + error->description(), StatusKind::failure);
        return;
    }
    setSelectedID(project.id);
}

void IconLabModel::duplicateProject() {
    const auto source = currentProject();
    if (!source) return;
    auto copy = IconProject::create(source->name + QStringLiteral(" copy"));
    copy.tintRed = source->tintRed;
    copy.tintGreen = source->tintGreen;
    copy.tintBlue = source->tintBlue;
    copy.tintAlpha = source->tintAlpha;
    if (const auto bytes = source->masterImageData.value()) copy.masterImageData = *bytes;
    if (auto error = m_store.insert(copy)) {
        setStatus(QStringLiteral("Couldn't duplicate the icon: ") + error->description(), StatusKind::failure);
        return;
    }
    setSelectedID(copy.id);
}

void IconLabModel::renameProject(const QString &name) {
    editCurrent([&](IconProject &project) { project.name = name; });
}

void IconLabModel::deleteProject() {
    const auto project = currentProject();
    if (!project) return;
    if (auto error = m_store.remove(project->id)) {
        setStatus(QStringLiteral("Couldn't delete the icon: ") + error->description(), StatusKind::failure);
        return;
    }
    setSelectedID(ProjectSelection::nextAfter(m_projects, project->id));
}

bool IconLabModel::editCurrent(const std::function<void(IconProject &)> &change) {
    const auto current = currentProject();
    if (!current) return false;
    auto project = m_store.fetch<IconProject>(current->id);
    if (!project) return false;
    change(*project);
    project->updatedAt = modelNow();
    if (auto error = m_store.save(*project)) {
        setStatus(QStringLiteral("Couldn't save your changes: ") + error->description(), StatusKind::failure);
        return false;
    }
    return true;
}

// ---- Master image ------------------------------------------------------------------------

bool IconLabModel::setMasterImage(const QImage &image) {
    const auto png = ImageCoding::encodePng(image);
    if (!png) {
        setStatus(QStringLiteral("Couldn't import the image: it couldn't be stored as PNG."), StatusKind::failure);
        return false;
    }
    return editCurrent([&](IconProject &project) { project.masterImageData = *png; });
}

bool IconLabModel::chooseMaster(const QString &path) {
    if (!currentProject()) return false;
    QString error;
    const auto image = ImageImport::read(path, &error);
    if (!image) {
        setStatus(QStringLiteral("Couldn't import the image: ") + error, StatusKind::failure);
        return false;
    }
    return setMasterImage(*image);
}

bool IconLabModel::acceptDroppedFiles(const QList<QUrl> &urls) {
    if (urls.isEmpty() || !currentProject() || !urls.first().isLocalFile()) return false;
    const auto image = ImageImport::read(urls.first().toLocalFile(), nullptr);
    return image && setMasterImage(*image);
}

bool IconLabModel::acceptDroppedData(const QList<QByteArray> &items) {
    if (items.isEmpty() || !currentProject()) return false;
    const auto image = ImageImport::readData(items.first(), nullptr);
    return image && setMasterImage(*image);
}

bool IconLabModel::acceptGeneratedImage(const QString &path) {
    if (!currentProject()) return false;
    const auto image = ImageImport::read(path, nullptr);
    if (!image || !setMasterImage(*image)) return false;
    setStatus(QStringLiteral("Generated icon loaded — review the variants and export."), StatusKind::success);
    return true;
}

void IconLabModel::removeMaster() {
    editCurrent([](IconProject &project) { project.masterImageData = std::nullopt; });
}

std::optional<QImage> IconLabModel::master(const IconProject &project) const {
    return m_images.image(project.id, project.masterImageData);
}

std::optional<QImage> IconLabModel::currentMaster() const {
    const auto project = currentProject();
    return project ? master(*project) : std::nullopt;
}

void IconLabModel::setTint(const QColor &color) {
    editCurrent([&](IconProject &project) { project.setTint(RgbaColor::fromQColor(color)); });
}

void IconLabModel::setIncludeMac(bool include) {
    if (m_includeMac == include) return;
    m_includeMac = include;
    Q_EMIT projectsChanged();
}

// ---- Export ---------------------------------------------------------------------------------

QString IconLabModel::exportPath(const QString &chosen) {
    const QString suffix = QStringLiteral(".appiconset");
    return chosen.endsWith(suffix) ? chosen : chosen + suffix;
}

GeneratedFolder::Target IconLabModel::exportTarget(const QString &path) {
    return GeneratedFolder::inspect(path, QLatin1String(iconSetKind));
}

bool IconLabModel::exportIconSet(const QString &path, bool replaceForeign) {
    const auto image = currentMaster();
    if (!image) return false;
    const QString name = QFileInfo(path).fileName();
    GeneratedFolder folder(path, QLatin1String(iconSetKind));
    try {
        if (!folder.isValid()) throw IconSetError(folder.error());
        IconSpec::writeAppIconSet(*image, folder.path(), m_includeMac);
        if (!folder.commit(replaceForeign)) throw IconSetError(folder.error());
    } catch (const IconSetError &error) {
        setStatus(QStringLiteral("Export failed: ") + error.description(), StatusKind::failure);
        return false;
    }
    setStatus(QStringLiteral("Saved ") + name + QStringLiteral(" — drag it into your asset catalog."), StatusKind::success);
    return true;
}

// ---- Status ------------------------------------------------------------------------------------

void IconLabModel::setStatus(const QString &message, StatusKind kind) {
    m_status = message;
    m_statusKind = kind;
    Q_EMIT statusChanged();
}

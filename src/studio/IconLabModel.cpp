/*
 * Stores the icon lab's masters and turns the shown project's one into an exported icon set. A
 * chosen file, a drop or a generator's result becomes a QImage and ends in setMasterImage, which
 * stores it as PNG bytes through editCurrent and clears the status line. Reading goes the other
 * way: currentMaster decodes the stored bytes through the image cache, and the export starts from
 * that picture. The set is built in a GeneratedFolder and reaches its target only at the commit.
 */
#include "studio/IconLabModel.h"

#include "store/ObjectStore.h"
#include "studio/IconSpec.h"
#include "studio/ImageImport.h"

#include <QColor>
#include <QFileInfo>

IconLabModel::IconLabModel(ObjectStore &store, QObject *parent)
    : StudioProjectModel(store, {QStringLiteral("Icon "), QStringLiteral("the icon")}, parent) {}

void IconLabModel::copyContent(const IconProject &source, IconProject &copy) const {
    copy.setTint(source.tint());
    // The store copies the bytes into a file of the copy's own; one whose file is missing is refused, said.
    copy.masterImageData = source.masterImageData;
}

// ---- Master image ------------------------------------------------------------------------

bool IconLabModel::setMasterImage(const QImage &image) {
    // The bytes are made before the edit, so an image that gives none leaves the project's master
    // as it was. False tells the callers that nothing was stored.
    const auto png = storablePng(image);
    if (!png || !editCurrent([&](IconProject &project) { project.masterImageData = *png; })) return false;
    // What the line said was of the earlier master (its export, above all): the new one has said nothing yet.
    clearStatus();
    return true;
}

bool IconLabModel::chooseMaster(const QString &path) {
    if (!currentProject()) return false;
    const auto image = importImage(path);
    return image && setMasterImage(*image);
}

bool IconLabModel::acceptDroppedFiles(const QList<QUrl> &urls) {
    if (urls.isEmpty() || !currentProject() || !urls.first().isLocalFile()) return false;
    // A dropped file that isn't an image says why, as one chosen with Replace… does.
    const auto image = importImage(urls.first().toLocalFile());
    return image && setMasterImage(*image);
}

bool IconLabModel::acceptDroppedData(const QList<QByteArray> &items) {
    if (items.isEmpty() || !currentProject()) return false;
    // An item that can't be read is refused through the return value alone; no reason is asked
    // for.
    const auto image = ImageImport::readData(items.first(), nullptr);
    return image && setMasterImage(*image);
}

bool IconLabModel::acceptGeneratedImage(const QString &path) {
    if (!currentProject()) return false;
    const auto image = ImageImport::read(path, nullptr);
    if (!image || !setMasterImage(*image)) return false;
    // This has to follow setMasterImage, which clears the status line when it succeeds; set
    // earlier, the message would be wiped.
    setStatus(QStringLiteral("Generated icon loaded — review the variants and export."), StatusKind::success);
    return true;
}

void IconLabModel::removeMaster() {
    if (editCurrent([](IconProject &project) { project.masterImageData = std::nullopt; })) clearStatus();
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
    // An unchanged value emits nothing, so a control that writes back the value it was just given
    // can't start a round of signals.
    if (m_includeMac == include) return;
    m_includeMac = include;
    Q_EMIT projectsChanged();
}

// ---- Export ---------------------------------------------------------------------------------

QString IconLabModel::exportPath(const QString &chosen) {
    const QString suffix = QStringLiteral(".appiconset");
    // "Lab" becomes "Lab.appiconset", and "Lab.appiconset" stays as it is. The comparison is
    // case-sensitive.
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
        // The folder's own errors are thrown as IconSetError, so a bad target, a failed write and
        // a refused commit all end in the one handler below, with the same "Export failed: "
        // wording.
        if (!folder.isValid()) throw IconSetError(folder.error());
        // The files go to folder.path(), not to `path`: what stands at the target is left alone
        // until commit, and a throw from here skips the commit.
        IconSpec::writeAppIconSet(*image, folder.path(), m_includeMac);
        if (!folder.commit(replaceForeign)) throw IconSetError(folder.error());
    } catch (const IconSetError &error) {
        setStatus(QStringLiteral("Export failed: ") + error.description(), StatusKind::failure);
        return false;
    }
    setStatus(QStringLiteral("Saved ") + name + QStringLiteral(" — drag it into your asset catalog."), StatusKind::success);
    return true;
}

/*
 * Changes, illustrates and exports the promo graphic that is currently chosen. The setters hand a
 * small change to editCurrent, and a drop passes through the path import to the same artwork
 * setter that stores PNG bytes. Preview and export build their canvas in one place, so both draw
 * the same project and image. Exporting takes two calls: one renders the bytes, the other writes
 * them to the chosen path, and failures of either are reported through the status.
 */
#include "studio/PromoGraphicsModel.h"

#include "platform/SafePath.h"
#include "store/ObjectStore.h"

#include <QColor>
#include <QFileInfo>
#include <QSaveFile>

PromoGraphicsModel::PromoGraphicsModel(ObjectStore &store, QObject *parent)
    : StudioProjectModel(store, {QStringLiteral("Promo "), QStringLiteral("the promo graphic")}, parent) {}

void PromoGraphicsModel::copyContent(const PromoGraphicProject &source, PromoGraphicProject &copy) const {
    // The stored texts as they are, even a preset or palette that names nothing.
    copy.conceptText = source.conceptText;
    copy.headline = source.headline;
    copy.subheadline = source.subheadline;
    copy.presetRaw = source.presetRaw;
    copy.paletteID = source.paletteID;
    copy.alignmentRaw = source.alignmentRaw;
    // Unlike the raw fields above, the colour goes through its getter and setter.
    copy.setTextColor(source.textColor());
    // The store copies the bytes into a file of the copy's own; one whose file is missing is refused, said.
    copy.artworkData = source.artworkData;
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
    // Stored as the enum's raw value, the same field copyContent carries over.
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
    // The target already has the picture's proportions, each side rounded up. Fitting by aspect
    // again could leave one side a pixel short, so the size is taken exactly.
    const auto png = storablePng(kept == image.size() ? image : image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The project is touched only once the PNG exists, so a failed encoding leaves the earlier
    // artwork in place.
    return png && editCurrent([&](PromoGraphicProject &p) { p.artworkData = *png; });
}

bool PromoGraphicsModel::importArtwork(const QString &path) {
    // Checked first, so no picture is decoded when there is no project to receive it.
    if (!currentProject()) return false;
    const auto image = importImage(path);
    return image && setArtworkImage(*image);
}

bool PromoGraphicsModel::acceptDrop(const QList<QUrl> &urls) {
    if (urls.isEmpty() || !currentProject()) return false;
    // Only the first address of a drop counts; the rest are ignored.
    const QUrl &first = urls.first();
    if (!first.isLocalFile()) {
        setStatus(QStringLiteral("Couldn't import the image: only files on this computer can be dropped."), StatusKind::failure);
        return false;
    }
    return importArtwork(first.toLocalFile());
}

void PromoGraphicsModel::removeArtwork() {
    // Clearing the optional means no artwork at all, which differs from artwork whose file is
    // missing: the canvas shows another placeholder text for each.
    editCurrent([](PromoGraphicProject &p) { p.artworkData = std::nullopt; });
}

std::optional<QImage> PromoGraphicsModel::artwork(const PromoGraphicProject &project) const {
    return m_images.image(project.id, project.artworkData);
}

// ---- Preview and export -------------------------------------------------------------------------

std::optional<PromoCanvas> PromoGraphicsModel::previewCanvas() const {
    auto project = currentProject();
    if (!project) return std::nullopt;
    // Must come before the next line, which moves the project away. Passing the image along also
    // spares the canvas from decoding the artwork itself.
    auto image = artwork(*project);
    return PromoCanvas(std::move(*project), std::move(image));
}

QString PromoGraphicsModel::presetFilePart(PromoPreset preset) {
    // Each character is replaced singly, so "A / B" becomes "A---B".
    return rawValue(preset).replace(u' ', u'-').replace(u'/', u'-');
}

QString PromoGraphicsModel::exportFileName(const PromoGraphicProject &project) {
    // Works on a copy because replace changes the string in place. A project called "Spring Sale"
    // gives "Spring-Sale-", then the preset's part and ".png".
    const QString name = QString(project.name).replace(u' ', u'-') + u'-' + presetFilePart(project.preset()) + QStringLiteral(".png");
    return SafePath::component(name, QStringLiteral("Promo.png"));
}

void PromoGraphicsModel::setExporting(bool exporting) {
    // Listeners hear busyChanged only when the value really changes.
    if (m_exporting == exporting) return;
    m_exporting = exporting;
    Q_EMIT busyChanged();
}

std::optional<QByteArray> PromoGraphicsModel::renderExport() {
    const auto canvas = previewCanvas();
    // Having no project is not reported as a failure; only a canvas that can't be rendered sets
    // the status.
    if (!canvas) return std::nullopt;
    auto png = canvas->renderPNG();
    if (!png) setStatus(QStringLiteral("Couldn't render."), StatusKind::failure);
    return png;
}

bool PromoGraphicsModel::saveExport(const QByteArray &png, const QString &path) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. The order matters: a
    // failed open or a short write stops before the commit, so a file already at that path stays
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        setStatus(QStringLiteral("Save failed: ") + file.errorString(), StatusKind::failure);
        return false;
    }
    // Artwork whose file the data file was copied without is exported as never imported.
    if (const auto project = currentProject(); project && project->artworkData.isMissing()) {
        setStatus(QStringLiteral("Saved ") + QFileInfo(path).fileName() + QStringLiteral(", without its artwork. ") +
                      project->artworkData.missingText(),
                  StatusKind::warning);
        // The file was written, so this still counts as a success for the caller; the status alone
        // carries the warning.
        return true;
    }
    setStatus(QStringLiteral("Saved ") + QFileInfo(path).fileName(), StatusKind::success);
    return true;
}

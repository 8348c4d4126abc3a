/*
 * Holds the chosen project's id and the status line for the studio models, sending the signal
 * after the fields are set, so a listener reads message and kind as a pair. The two picture
 * helpers report a failure on that line and return nothing; on success they leave it alone.
 */
#include "studio/StudioProjectModel.h"

#include "store/ImageCoding.h"
#include "studio/ImageImport.h"

void StudioProjectModelBase::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    Q_EMIT projectsChanged();
}

void StudioProjectModelBase::setStatus(const QString &message, StatusKind kind) {
    m_status = message;
    m_statusKind = kind;
    Q_EMIT statusChanged();
}

void StudioProjectModelBase::clearStatus() {
    if (!m_status) return;
    m_status.reset();
    Q_EMIT statusChanged();
}

std::optional<QImage> StudioProjectModelBase::importImage(const QString &path) {
    QString error;
    auto image = ImageImport::read(path, &error);
    if (!image) setStatus(QStringLiteral("Couldn't import the image: ") + error, StatusKind::failure);
    return image;
}

std::optional<QByteArray> StudioProjectModelBase::storablePng(const QImage &image) {
    auto png = ImageCoding::encodePng(image);
    if (!png) setStatus(QStringLiteral("Couldn't import the image: it couldn't be stored as PNG."), StatusKind::failure);
    return png;
}

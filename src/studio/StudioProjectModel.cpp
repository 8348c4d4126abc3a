#include "studio/StudioProjectModel.h"

void StudioProjectModelBase::setSelectedID(std::optional<PersistentId> id) {
    m_selectedID = std::move(id);
    Q_EMIT projectsChanged();
}

void StudioProjectModelBase::setStatus(const QString &message, StatusKind kind) {
    m_status = message;
    m_statusKind = kind;
    Q_EMIT statusChanged();
}

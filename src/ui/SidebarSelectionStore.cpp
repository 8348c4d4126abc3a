#include "ui/SidebarSelectionStore.h"

SidebarSelectionStore::SidebarSelectionStore(QObject *parent) : QObject(parent) {}

SidebarSelectionStore &SidebarSelectionStore::shared() {
    static SidebarSelectionStore instance;
    return instance;
}

void SidebarSelectionStore::setSelection(std::optional<SidebarItem> selection) {
    if (selection == m_selection) return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void SidebarSelectionStore::setPendingDraftID(std::optional<QString> identifierText) {
    if (identifierText == m_pendingDraftID) return;
    m_pendingDraftID = std::move(identifierText);
    Q_EMIT pendingDraftIDChanged();
}

std::optional<qsizetype> SidebarSelectionStore::resolvePendingDraftIndex(const QStringList &draftIdentifierTexts) {
    if (!m_pendingDraftID) return std::nullopt;
    std::optional<qsizetype> match;
    for (qsizetype i = 0; i < draftIdentifierTexts.size(); ++i) {
        if (draftIdentifierTexts.at(i) == *m_pendingDraftID) {
            match = i;
            break;
        }
    }
    setPendingDraftID(std::nullopt);
    return match;
}

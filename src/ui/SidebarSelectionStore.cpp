/*
 * Holds the tool on show and a draft identifier that one screen leaves for the next. Setting a
 * draft marks it for the next change of tool; that change spends the mark and keeps the draft only
 * for a tool that takes drafts. The receiving screen claims it by resolving it against its own
 * list, which clears it.
 */
#include "ui/SidebarSelectionStore.h"

SidebarSelectionStore::SidebarSelectionStore(QObject *parent) : QObject(parent) {}

SidebarSelectionStore &SidebarSelectionStore::shared() {
    static SidebarSelectionStore instance;
    return instance;
}

void SidebarSelectionStore::setSelection(std::optional<SidebarItem> selection) {
    if (selection == m_selection) {
        m_pendingForNextTool = false;   // the screen on show isn't built again: nothing carries the draft on
        return;
    }
    m_selection = selection;
    const bool handedOver = m_pendingForNextTool && selection && takesPendingDraft(*selection);
    m_pendingForNextTool = false;
    if (!handedOver && m_pendingDraftID) {
        m_pendingDraftID.reset();
        Q_EMIT pendingDraftIDChanged();
    }
    Q_EMIT selectionChanged();
}

bool SidebarSelectionStore::takesPendingDraft(SidebarItem tool) {
    switch (tool.value()) {
    case SidebarItem::metadataEditor:
    case SidebarItem::searchPreview:
    case SidebarItem::keywordOpportunity:
    case SidebarItem::asoAudit: return true;
    default: return false;
    }
}

void SidebarSelectionStore::open(SidebarItem tool, std::optional<QString> draftIdentifierText) {
    // The draft goes first: set after the tool, it would be missing when selectionChanged fires.
    setPendingDraftID(takesPendingDraft(tool) ? std::move(draftIdentifierText) : std::nullopt);
    setSelection(tool);
}

void SidebarSelectionStore::setPendingDraftID(std::optional<QString> identifierText) {
    // The mark is renewed even for an equal identifier, so handing over the same draft again works
    // without a second signal.
    m_pendingForNextTool = identifierText.has_value();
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

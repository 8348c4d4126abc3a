#pragma once

#include "store/MetadataDraft.h"
#include "store/PersistentId.h"
#include "ui/SidebarItem.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The tool shown in the main window and, when one screen asks another to open
// a listing draft, that draft's identifier text. One shared instance for the
// whole run; every launch starts on `home` with no pending draft.
class SidebarSelectionStore : public QObject {
    Q_OBJECT
public:
    explicit SidebarSelectionStore(QObject *parent = nullptr);
    static SidebarSelectionStore &shared();

    std::optional<SidebarItem> selection() const { return m_selection; }
    // Writing the current value again stores it without a change signal. A
    // pending draft outlives a change of tool only when it was set since the
    // previous change and the new tool takes drafts; any other change of tool
    // drops it (before selectionChanged, so the new screen never sees a stale one).
    void setSelection(std::optional<SidebarItem> selection);

    // The tools whose screens take the pending draft when they come on screen.
    static bool takesPendingDraft(SidebarItem tool);
    // Shows the tool, handing it the draft when it takes one; for any other
    // tool nothing is left pending.
    void open(SidebarItem tool, std::optional<QString> draftIdentifierText);

    // The identifier text ("<TypeName>/<UUID>") of the draft the next screen
    // showing drafts is to select.
    std::optional<QString> pendingDraftID() const { return m_pendingDraftID; }
    void setPendingDraftID(std::optional<QString> identifierText);

    // Takes the pending draft: returns the position of the first identifier
    // text equal to the pending one and clears the pending identifier, matched
    // or not. With nothing pending, returns none and changes nothing.
    std::optional<qsizetype> resolvePendingDraftIndex(const QStringList &draftIdentifierTexts);

    // The identifier of the first of the caller's drafts whose identifier text
    // equals the pending one; clears the pending identifier, matched or not.
    std::optional<PersistentId> resolvePendingDraft(const QList<MetadataDraft> &drafts) {
        return resolvePendingDraft(drafts, [](const MetadataDraft &d) { return d.id; },
                                   [](const PersistentId &id) { return id.toString(); });
    }

    // The same over any list: returns the identifier of the
    // first draft whose identifier text equals the pending one. `idOf` gives a
    // draft's identifier, `textOf` that identifier's text form.
    template <typename Draft, typename IdOf, typename TextOf>
    auto resolvePendingDraft(const QList<Draft> &drafts, IdOf idOf, TextOf textOf)
        -> std::optional<std::decay_t<decltype(idOf(drafts.first()))>> {
        if (!m_pendingDraftID) return std::nullopt;
        std::optional<std::decay_t<decltype(idOf(drafts.first()))>> match;
        for (const auto &draft : drafts) {
            auto id = idOf(draft);
            if (textOf(id) == *m_pendingDraftID) {
                match = std::move(id);
                break;
            }
        }
        setPendingDraftID(std::nullopt);
        return match;
    }

Q_SIGNALS:
    void selectionChanged();
    void pendingDraftIDChanged();

private:
    std::optional<SidebarItem> m_selection = SidebarItem(SidebarItem::home);
    std::optional<QString> m_pendingDraftID;
    bool m_pendingForNextTool = false;   // set since the last change of tool
};

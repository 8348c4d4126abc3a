#pragma once

#include "listing/ListingEdits.h"
#include "listing/ListingField.h"
#include "platform/Clock.h"
#include "store/AppStoreLocale.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class ObjectStore;
class SidebarSelectionStore;

// One chip of the editor's locale strip.
struct LocaleSlot {
    QString id;                             // the locale code
    bool isPrimary = false;                 // the draft's own locale
    std::optional<PersistentId> localeID;   // the further locale's record; none for the primary slot
    friend bool operator==(const LocaleSlot &, const LocaleSlot &) = default;
};

// The state and actions of the metadata editor: the drafts (most recently
// edited first), the draft shown, its further locales, the active locale and
// every change the screen makes. Reads and writes go through the object
// store; typing is buffered in ListingEdits and saved shortly after, and a
// failed save is reported in saveError().
class MetadataEditorModel : public QObject {
    Q_OBJECT
public:
    enum class FormKind { primary, additional, none };

    MetadataEditorModel(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock,
                        QObject *parent = nullptr);
    ~MetadataEditorModel() override;

    ObjectStore &store() const { return m_store; }
    ListingEdits &edits() { return m_edits; }

    // Every draft, most recently edited first, with unsaved typing laid over.
    const QList<MetadataDraft> &drafts() const { return m_drafts; }
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The draft whose identifier is selected, else the newest draft, else none.
    std::optional<MetadataDraft> selectedDraft() const;
    // The shown draft's further locales, in the order they were added.
    const QList<LocaleMetadata> &locales() const { return m_locales; }

    std::optional<QString> activeLocale() const { return m_activeLocale; }
    // The active locale, else the shown draft's primary locale.
    QString currentLocaleCode() const;
    QList<LocaleSlot> localeSlots() const;
    static QList<LocaleSlot> localeSlots(const MetadataDraft &draft, const QList<LocaleMetadata> &locales);

    // Which form the current locale shows: the draft's own fields, the first
    // further locale (in stored order) with that code, or the hint.
    FormKind formKind() const;
    std::optional<LocaleMetadata> formLocale() const;
    // "Translate with AI" needs a further locale.
    bool canTranslate() const;

    // When the screen comes on screen: a draft another screen asked for, else
    // the newest one. The pending request is consumed either way.
    void adoptInitialSelection();
    // The picker's choice, a chip, the import sheet's new draft.
    void select(const PersistentId &draft);
    void setActiveLocale(const QString &code);
    void selectImportedDraft(const PersistentId &draft);

    // The picker bar's actions. Rename and delete act on the item the bar names.
    void createDraft();
    void duplicateSelectedDraft();
    void renameDraft(const PersistentId &draft, const QString &name);
    void deleteDraft(const PersistentId &draft);

    // A chip's remove button.
    void removeLocale(const PersistentId &locale);
    // True when the further locale holds any text (removing it then asks first).
    static bool hasContent(const LocaleMetadata &locale);

    // The forms.
    QString primaryValue(ListingField field) const;
    void setPrimaryField(ListingField field, const QString &text);
    void setLocaleField(const PersistentId &locale, ListingField field, const QString &text);
    // The primary-locale menu: refuses a code the draft holds as a further locale.
    bool canChoosePrimaryLocale(const QString &code) const;
    bool choosePrimaryLocale(const QString &code);

    // The add-locale sheet: codes the draft holds, the App Store locales it
    // doesn't (in the table's order), and Add.
    QSet<QString> usedCodes() const;
    static QSet<QString> usedCodes(const MetadataDraft &draft, const QList<LocaleMetadata> &locales);
    QList<AppStoreLocale> availableLocales() const;
    bool addLocale(const QString &code);

    // Saves buffered typing now (before a sheet opens, when the screen goes).
    void flush();
    // "Couldn't save your changes: …" after a failed write, empty otherwise.
    QString saveError() const;

Q_SIGNALS:
    // Something shown changed: the drafts, the shown draft or its locales,
    // the active locale, a field value or the save status.
    void changed();

private:
    // Reads the given drafts again in place; false when one isn't in the list (then reload).
    bool refreshDrafts(const QList<PersistentId> &ids);
    void reload();
    void afterSelectionMayHaveChanged();
    void setSelectedID(std::optional<PersistentId> id);
    void reportWrite(const std::optional<StoreError> &error);
    std::optional<PersistentId> shownID() const;

    ObjectStore &m_store;
    SidebarSelectionStore &m_navigation;
    const Clock &m_clock;
    ListingEdits m_edits;

    QList<MetadataDraft> m_drafts;
    QList<LocaleMetadata> m_locales;
    std::optional<PersistentId> m_selectedID;
    std::optional<QString> m_activeLocale;
    std::optional<PersistentId> m_lastShownID;
    bool m_adopted = false;
    QString m_writeError;
};

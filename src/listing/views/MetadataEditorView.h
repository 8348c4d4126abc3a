#pragma once

#include "listing/MetadataEditorModel.h"
#include "ui/ShellRegistry.h"
#include "ui/views/BackgroundGradient.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class FeatureHeader;
class ListingFieldForm;
class LocaleStrip;
class ProjectPickerBar;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StatusLine;

// The metadata editor: listing drafts in the picker bar, the locale strip of
// the shown draft, the assistant card and the form of the active locale; or,
// with no draft at all, the way in through an import or a blank draft.
class MetadataEditorView : public BackgroundGradient {
    Q_OBJECT
public:
    explicit MetadataEditorView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    MetadataEditorView(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock,
                       QWidget *parent = nullptr);
    ~MetadataEditorView() override;

    MetadataEditorModel &model() const { return *m_model; }
    ProjectPickerBar *pickerBar() const { return m_picker; }
    LocaleStrip *localeStrip() const { return m_strip; }
    ListingFieldForm *form() const { return m_form; }
    QLabel *hint() const { return m_hint; }
    QWidget *emptyState() const { return m_emptyState; }
    QPushButton *pullButton() const { return m_pull; }
    QPushButton *blankDraftButton() const { return m_blank; }
    StatusLine *statusLine() const { return m_status; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QDialog *openSheet() const { return m_sheet; }

    // The sheets (also run by the buttons).
    void showAddLocale();
    void showTranslate();
    void showPush();
    void showPull();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void sync();
    void syncForm();
    void removeLocale(const LocaleSlot &slot);
    void openSheetDialog(QDialog *sheet);

    ObjectStore &m_store;
    std::unique_ptr<MetadataEditorModel> m_model;
    bool m_appeared = false;

    QScrollArea *m_scroll;
    ProjectPickerBar *m_picker;
    QPushButton *m_pull;
    StatusLine *m_status;
    QWidget *m_draftArea;
    LocaleStrip *m_strip;
    QWidget *m_assistantSlot;
    QVBoxLayout *m_formSlot;
    ListingFieldForm *m_form = nullptr;
    QLabel *m_hint;
    QWidget *m_emptyState;
    QPushButton *m_blank;
    QPointer<QDialog> m_sheet;

    // What the form shows: the draft, and the further locale or none for the primary form.
    struct FormKey {
        std::optional<PersistentId> draft;
        MetadataEditorModel::FormKind kind = MetadataEditorModel::FormKind::none;
        std::optional<PersistentId> locale;
        bool operator==(const FormKey &) const = default;
    };
    std::optional<FormKey> m_formKey;
};

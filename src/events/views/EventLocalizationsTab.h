#pragma once

#include "events/EventSheetModel.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

class AIService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// One localization of the event: its three texts with counters against their
// limits (not enforced), Save, delete (asked first) and, when the on-device
// model is available, a draft of all three texts in the card's locale. The
// texts typed stay when the list is refreshed; a save read back as not saved
// leaves them, with a note of what App Store Connect holds instead.
class LocalizationCard final : public QWidget {
    Q_OBJECT
public:
    LocalizationCard(EventSheetModel &model, const ASCService::ASCEventLocalization &localization, AIService &ai, QWidget *parent = nullptr);

    QString localizationID() const { return m_localization.id; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *shortField() const { return m_short; }
    QPlainTextEdit *longField() const { return m_long; }
    QLabel *nameCounter() const { return m_nameCounter; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *draftButton() const { return m_draft; }
    QPushButton *deleteButton() const { return m_delete; }
    QString aiError() const;
    // EventSheetModel::notSavedNote of the card's localization, shown above Save; empty when none.
    QString notSavedNote() const;

private:
    void syncCounters();
    void syncDraft();
    void syncNotSaved();
    void save();
    void draft();

    EventSheetModel &m_model;
    ASCService::ASCEventLocalization m_localization;
    AIService &m_ai;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_short = nullptr;
    QPlainTextEdit *m_long = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_shortCounter = nullptr;
    QLabel *m_longCounter = nullptr;
    QLabel *m_aiError = nullptr;
    QLabel *m_notSaved = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_draft = nullptr;
    QPushButton *m_delete = nullptr;
    bool m_saving = false;
    bool m_drafting = false;
};

// Picks one locale the event doesn't have yet.
class EventAddLocaleSheet final : public QDialog {
    Q_OBJECT
public:
    EventAddLocaleSheet(const QSet<QString> &existing, QWidget *parent = nullptr);
    QComboBox *picker() const { return m_picker; }
    QPushButton *addButton() const { return m_add; }
    QString selection() const;

private:
    QSet<QString> m_existing;
    QComboBox *m_picker = nullptr;
    QPushButton *m_add = nullptr;
};

// The Localizations tab: "Add locale", the primary-locale hint while the
// event has none, and one card per localization in the sheet's list.
class EventLocalizationsTab final : public QWidget {
    Q_OBJECT
public:
    explicit EventLocalizationsTab(EventSheetModel &model, QWidget *parent = nullptr);
    ~EventLocalizationsTab() override;

    QPushButton *addButton() const { return m_add; }
    bool showsHint() const;
    QList<LocalizationCard *> cards() const;
    EventAddLocaleSheet *addSheet() const { return m_sheet; }
    void openAddSheet();

private:
    void syncCards();

    EventSheetModel &m_model;
    AIService *m_ai;
    QPushButton *m_add = nullptr;
    QLabel *m_hint = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QHash<QString, LocalizationCard *> m_byID;
    QPointer<EventAddLocaleSheet> m_sheet;
};

#pragma once

#include <QWidget>

class EventSheetModel;
class QComboBox;
class QLineEdit;
class QPushButton;

// The Identity tab: the event's reference name, primary locale (a choice for
// a new event, read-only afterwards), badge, priority, purpose, purchase
// requirement and deep link, edited on the sheet's model, and the button
// that creates the draft or saves the identity.
class EventIdentityTab final : public QWidget {
    Q_OBJECT
public:
    explicit EventIdentityTab(EventSheetModel &model, QWidget *parent = nullptr);

    QLineEdit *referenceNameField() const { return m_name; }
    QLineEdit *deepLinkField() const { return m_deepLink; }
    QComboBox *primaryLocalePicker() const { return m_locale; }   // none for an existing event
    QComboBox *badgePicker() const { return m_badge; }
    QComboBox *priorityPicker() const { return m_priority; }
    QComboBox *purposePicker() const { return m_purpose; }
    QComboBox *purchasePicker() const { return m_purchase; }
    QPushButton *saveButton() const { return m_save; }

private:
    void syncSave();

    EventSheetModel &m_model;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_deepLink = nullptr;
    QComboBox *m_locale = nullptr;
    QComboBox *m_badge = nullptr;
    QComboBox *m_priority = nullptr;
    QComboBox *m_purpose = nullptr;
    QComboBox *m_purchase = nullptr;
    QPushButton *m_save = nullptr;
};

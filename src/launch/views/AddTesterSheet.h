#pragma once

#include "launch/TestFlightSheets.h"

#include <QDialog>

class GroupToggle;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The sheet that invites a tester into beta groups.
class AddTesterSheet final : public QDialog {
    Q_OBJECT
public:
    AddTesterSheet(TestFlightModel &model, ASCCredentials credentials, QWidget *parent = nullptr);

    AddTesterSheetModel &sheetModel() const { return *m_sheet; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *firstNameField() const { return m_firstName; }
    QLineEdit *lastNameField() const { return m_lastName; }
    QList<GroupToggle *> toggles() const { return m_toggles; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;   // not while the request runs

private:
    void rebuildToggles();
    void sync();

    AddTesterSheetModel *m_sheet;
    QLineEdit *m_email;
    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
    QVBoxLayout *m_list;
    QList<GroupToggle *> m_toggles;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

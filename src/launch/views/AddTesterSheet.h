/*
 * Declares the sheet for inviting a tester, whose accessors hand out the live fields and the model
 * they write to.
 */
#pragma once

#include "launch/views/GroupPickingSheet.h"

class QLineEdit;

// The sheet that invites a tester into beta groups.
class AddTesterSheet final : public GroupPickingSheet {
    Q_OBJECT
public:
    AddTesterSheet(TestFlightModel &model, ASCCredentials credentials, QWidget *parent = nullptr);

    AddTesterSheetModel &sheetModel() const { return *m_sheet; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *firstNameField() const { return m_firstName; }
    QLineEdit *lastNameField() const { return m_lastName; }

private:
    AddTesterSheet(AddTesterSheetModel *sheet, QWidget *parent);
    // The same object the base class holds, kept under its own type to reach the e-mail and name
    // setters.
    AddTesterSheetModel *m_sheet;
    QLineEdit *m_email;
    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
};

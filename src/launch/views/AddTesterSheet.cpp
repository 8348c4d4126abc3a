/*
 * Builds the invitation form on top of the shared group-picking sheet and passes each field's text
 * to the sheet model as it changes. The public constructor makes the model, and the private one
 * hands it to the base class and fills the column from top to bottom: title, note, fields, group
 * toggles. finish() is called last, once the content is in place.
 */
#include "launch/views/AddTesterSheet.h"

#include "launch/views/TestFlightWidgets.h"
#include "ui/TextStyle.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The model is made before delegating because the base class is constructed ahead of m_sheet and
// both need the same pointer.
AddTesterSheet::AddTesterSheet(TestFlightModel &model, ASCCredentials credentials, QWidget *parent)
    : AddTesterSheet(new AddTesterSheetModel(model, std::move(credentials)), parent) {}

AddTesterSheet::AddTesterSheet(AddTesterSheetModel *sheet, QWidget *parent)
    : GroupPickingSheet(sheet, GroupToggle::Style::addTester, parent), m_sheet(sheet) {
    setObjectName(QStringLiteral("addTesterSheet"));
    setWindowTitle(QStringLiteral("Add beta tester"));
    setFixedSize(520, 540);

    column()->addWidget(sheetTitle(QStringLiteral("Add beta tester"), this));
    column()->addWidget(TestFlightStyle::secondaryNote(
        QStringLiteral("Apple emails the tester an invite. They'll need to redeem it within 30 days."), this));

    auto *form = new QFormLayout;
    // Some styles, the macOS one among them, otherwise keep fields at their size hint instead of
    // filling the row.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_email = new QLineEdit(this);
    m_email->setPlaceholderText(QStringLiteral("tester@example.com"));
    // The field cuts longer typed or pasted text itself, so textChanged doesn't carry more than
    // this.
    m_email->setMaxLength(320);
    form->addRow(QStringLiteral("Email"), m_email);
    m_firstName = new QLineEdit(this);
    m_firstName->setMaxLength(200);
    form->addRow(QStringLiteral("First name (optional)"), m_firstName);
    m_lastName = new QLineEdit(this);
    m_lastName->setMaxLength(200);
    form->addRow(QStringLiteral("Last name (optional)"), m_lastName);
    column()->addLayout(form);
    // textChanged also fires for setText, unlike textEdited, so a field filled from code updates
    // the model too. Fields and model both start empty, so no first sync is needed.
    connect(m_email, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setEmail);
    connect(m_firstName, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setFirstName);
    connect(m_lastName, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setLastName);

    auto *heading = new QLabel(QStringLiteral("Add to these groups"), this);
    QFont headingFont = TextStyle::subheadline();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column()->addWidget(heading);
    column()->addWidget(toggleArea(160, 4));
    column()->addStretch(1);
    finish(QStringLiteral("person.fill.badge.plus"));
}

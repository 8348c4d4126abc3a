#include "launch/views/AddTesterSheet.h"

#include "launch/views/GroupToggle.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/TextStyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

AddTesterSheet::AddTesterSheet(TestFlightModel &model, ASCCredentials credentials, QWidget *parent)
    : QDialog(parent), m_sheet(new AddTesterSheetModel(model, std::move(credentials), this)) {
    setObjectName(QStringLiteral("addTesterSheet"));
    setWindowTitle(QStringLiteral("Add beta tester"));
    setModal(true);
    setFixedSize(520, 540);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(sheetTitle(QStringLiteral("Add beta tester"), this));
    column->addWidget(TestFlightStyle::secondaryNote(
        QStringLiteral("Apple emails the tester an invite. They'll need to redeem it within 30 days."), this));

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_email = new QLineEdit(this);
    m_email->setPlaceholderText(QStringLiteral("tester@example.com"));
    m_email->setMaxLength(320);
    form->addRow(QStringLiteral("Email"), m_email);
    m_firstName = new QLineEdit(this);
    m_firstName->setMaxLength(200);
    form->addRow(QStringLiteral("First name (optional)"), m_firstName);
    m_lastName = new QLineEdit(this);
    m_lastName->setMaxLength(200);
    form->addRow(QStringLiteral("Last name (optional)"), m_lastName);
    column->addLayout(form);
    connect(m_email, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setEmail);
    connect(m_firstName, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setFirstName);
    connect(m_lastName, &QLineEdit::textChanged, m_sheet, &AddTesterSheetModel::setLastName);

    auto *heading = new QLabel(QStringLiteral("Add to these groups"), this);
    QFont headingFont = TextStyle::subheadline();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    column->addWidget(GroupToggle::area(160, 4, m_list, this));
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &AddTesterSheet::reject);
    buttons->addWidget(m_cancel);
    m_confirm = symbolButton(QStringLiteral("person.fill.badge.plus"), QString(), this);
    makeProminent(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        QCoro::connect(m_sheet->confirm(), this, [this](bool accepted) {
            if (accepted) accept();
        });
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_sheet, &AddTesterSheetModel::changed, this, &AddTesterSheet::sync);
    connect(&model, &TestFlightModel::groupsChanged, this, &AddTesterSheet::rebuildToggles);
    rebuildToggles();
}

void AddTesterSheet::rebuildToggles() {
    m_toggles = GroupToggle::fill(m_list, m_toggles, m_sheet->model().groups(), GroupToggle::Style::addTester,
        [this](const QString &id) { return m_sheet->isTicked(id); },
        [this](const QString &id, bool on) { m_sheet->setTicked(id, on); });
    sync();
}

void AddTesterSheet::sync() {
    m_confirm->setText(m_sheet->confirmTitle());
    m_confirm->setEnabled(m_sheet->canConfirm());
    m_cancel->setEnabled(m_sheet->canCancel());
}

void AddTesterSheet::reject() {
    if (m_sheet->isSubmitting()) return;
    QDialog::reject();
}

/*
 * A base for dialogs that pick groups: a column for the subclass's widgets, the group toggles, one
 * status line and the two buttons. A subclass calls toggleArea() first and finish() last, since
 * finish() fills the list that toggleArea() creates. Ticks and the state of the request live in
 * the sheet model: toggles write to it, and its change signal brings the buttons and the line up
 * to date through sync().
 */
#include "launch/views/GroupPickingSheet.h"

#include "listing/views/ListingWidgets.h"
#include "ui/views/StatusLine.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

GroupPickingSheet::GroupPickingSheet(GroupPickingSheetModel *sheet, GroupToggle::Style style, QWidget *parent)
    : QDialog(parent), m_sheet(sheet), m_style(style) {
    // The dialog takes ownership, so the model lives as long as the dialog does.
    m_sheet->setParent(this);
    setModal(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(14);
}

// Sets m_list, which is null until then, through the reference that area() takes.
QWidget *GroupPickingSheet::toggleArea(int maxHeight, int spacing) { return GroupToggle::area(maxHeight, spacing, m_list, this); }

void GroupPickingSheet::finish(const QString &confirmSymbol) {
    m_failure = new StatusLine(this);
    m_column->addWidget(m_failure);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &GroupPickingSheet::reject);
    buttons->addWidget(m_cancel);
    m_confirm = symbolButton(confirmSymbol, QString(), this);
    makeProminent(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // confirm() finishes later. The dialog is the context of the callback, and a result of
        // false leaves the sheet open.
        QCoro::connect(m_sheet->confirm(), this, [this](bool accepted) {
            if (accepted) accept();
        });
    });
    buttons->addWidget(m_confirm);
    m_column->addLayout(buttons);

    connect(m_sheet, &GroupPickingSheetModel::changed, this, &GroupPickingSheet::sync);
    connect(m_sheet, &GroupPickingSheetModel::madeLater, this, &GroupPickingSheet::accept);
    connect(&m_sheet->model(), &TestFlightModel::groupsChanged, this, &GroupPickingSheet::rebuildToggles);
    // Comes after the line and both buttons were made, because sync() uses all three.
    rebuildToggles();
}

// Ticks are read back from the model, so remaking the toggles loses none of them.
void GroupPickingSheet::rebuildToggles() {
    m_toggles = GroupToggle::fill(
        m_list, m_toggles, m_sheet->model().groups(), m_style, [this](const QString &id) { return m_sheet->isTicked(id); },
        [this](const QString &id, bool on) { m_sheet->setTicked(id, on); });
    togglesRebuilt();
    sync();
}

void GroupPickingSheet::sync() {
    m_confirm->setText(m_sheet->confirmTitle());
    m_confirm->setEnabled(m_sheet->canConfirm());
    m_cancel->setEnabled(m_sheet->canCancel());
    // One line serves three messages: a failure hides a watching note, which in turn hides
    // progress.
    if (const auto failure = m_sheet->failure()) m_failure->setStatus(*failure, StatusLine::Kind::failure);
    else if (const auto watching = m_sheet->watching()) m_failure->setStatus(*watching, StatusLine::Kind::info);
    else if (const auto progress = m_sheet->progress()) m_failure->setStatus(*progress, StatusLine::Kind::neutral);
    else m_failure->clear();
}

// Compares the kind, so at most one of the three texts below is filled at a time.
QString GroupPickingSheet::lineOf(StatusLine::Kind kind) const {
    return m_failure->isHidden() || m_failure->kind() != kind ? QString() : m_failure->text();
}
QString GroupPickingSheet::failureText() const { return lineOf(StatusLine::Kind::failure); }
QString GroupPickingSheet::progressText() const { return lineOf(StatusLine::Kind::neutral); }
QString GroupPickingSheet::watchingText() const { return lineOf(StatusLine::Kind::info); }

// QDialog sends Escape and the window's close button through here as well, so this one test covers
// every way to cancel.
void GroupPickingSheet::reject() {
    if (m_sheet->isSubmitting()) return;
    QDialog::reject();
}

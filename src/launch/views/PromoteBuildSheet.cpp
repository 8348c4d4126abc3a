#include "launch/views/PromoteBuildSheet.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/GroupToggle.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace TestFlightTexts;

PromoteBuildSheet::PromoteBuildSheet(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                                     QWidget *parent)
    : QDialog(parent), m_sheet(new PromoteBuildSheetModel(model, std::move(build), std::move(credentials), this)) {
    setObjectName(QStringLiteral("promoteBuildSheet"));
    setWindowTitle(QStringLiteral("Promote build"));
    setModal(true);
    setFixedSize(540, 480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const int symbolSize = QFontMetrics(TextStyle::largeTitle()).height();
    header->addWidget(TestFlightStyle::symbolBox(QStringLiteral("arrow.up.circle.fill"), TextStyle::accent(palette()), symbolSize, this));
    header->itemAt(0)->widget()->setFixedWidth(symbolSize + 4);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(sheetTitle(QStringLiteral("Promote build"), this));
    m_subtitle = new QLabel(buildTitle(m_sheet->build()), this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(TextStyle::callout());
    TextStyle::makeSecondary(m_subtitle);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    column->addWidget(TestFlightStyle::secondaryNote(
        QStringLiteral("Select the beta groups that should receive this build. Apple notifies testers once Beta App Review "
                       "approves it (external groups) or immediately (internal)."),
        this));

    auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                    QStringLiteral("No beta groups exist for this app. Create one in App Store Connect first."), this);
    warning->setColor(ListingColors::orange(palette()));
    warning->setWordWrap(true);
    m_warning = warning;
    column->addWidget(m_warning);
    m_listArea = GroupToggle::area(280, 6, m_list, this);
    column->addWidget(m_listArea);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &PromoteBuildSheet::reject);
    buttons->addWidget(m_cancel);
    m_confirm = symbolButton(QStringLiteral("arrow.up.circle.fill"), QString(), this);
    makeProminent(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        QCoro::connect(m_sheet->confirm(), this, [this](bool accepted) {
            if (accepted) accept();
        });
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_sheet, &PromoteBuildSheetModel::changed, this, &PromoteBuildSheet::sync);
    connect(&model, &TestFlightModel::groupsChanged, this, &PromoteBuildSheet::rebuildToggles);
    rebuildToggles();
}

QString PromoteBuildSheet::subtitle() const { return m_subtitle->text(); }
bool PromoteBuildSheet::showsNoGroupsWarning() const { return !m_warning->isHidden(); }

void PromoteBuildSheet::rebuildToggles() {
    m_toggles = GroupToggle::fill(m_list, m_toggles, m_sheet->model().groups(), GroupToggle::Style::promote,
        [this](const QString &id) { return m_sheet->isTicked(id); },
        [this](const QString &id, bool on) { m_sheet->setTicked(id, on); });
    const bool none = m_sheet->model().groups().isEmpty();
    m_warning->setHidden(!none);
    m_listArea->setHidden(none);
    sync();
}

void PromoteBuildSheet::sync() {
    m_confirm->setText(m_sheet->confirmTitle());
    m_confirm->setEnabled(m_sheet->canConfirm());
    m_cancel->setEnabled(m_sheet->canCancel());
}

void PromoteBuildSheet::reject() {
    if (m_sheet->isSubmitting()) return;
    QDialog::reject();
}


/*
 * Lays out a fixed-size dialog for choosing the beta groups that receive one build: a header, a
 * note, then either a warning or the list of group toggles. The public constructor makes the
 * sheet's model and hands one pointer to the private constructor, which shares it between the base
 * class and m_sheet. After that, togglesRebuilt() alone decides whether the warning or the list is
 * seen, from the groups the TestFlight model holds.
 */
#include "launch/views/PromoteBuildSheet.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Delegates so that the new model has a name in the second constructor: the base class and m_sheet
// must hold the same object.
PromoteBuildSheet::PromoteBuildSheet(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                                     QWidget *parent)
    : PromoteBuildSheet(new PromoteBuildSheetModel(model, std::move(build), std::move(credentials)), parent) {}

PromoteBuildSheet::PromoteBuildSheet(PromoteBuildSheetModel *sheet, QWidget *parent)
    : GroupPickingSheet(sheet, GroupToggle::Style::promote, parent), m_sheet(sheet) {
    setObjectName(QStringLiteral("promoteBuildSheet"));
    setWindowTitle(QStringLiteral("Promote build"));
    setFixedSize(540, 480);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The symbol follows the height of the large title font and gets 4 pixels more in width: a
    // height of 32 gives a box 36 wide.
    const int symbolSize = QFontMetrics(TextStyle::largeTitle()).height();
    auto *symbol = TestFlightStyle::symbolBox(QStringLiteral("arrow.up.circle.fill"), TextStyle::accent(palette()), symbolSize, this);
    symbol->setFixedWidth(symbolSize + 4);
    header->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(sheetTitle(QStringLiteral("Promote build"), this));
    // The build's version comes from App Store Connect: cut with "…", whole in the tooltip.
    m_subtitle = PlainLabel::eliding(TestFlightTexts::buildTitle(m_sheet->build()), TextStyle::callout(), this);
    TextStyle::makeSecondary(m_subtitle);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column()->addLayout(header);

    column()->addWidget(TestFlightStyle::secondaryNote(
        QStringLiteral("Select the beta groups that should receive this build. Apple notifies testers once Beta App Review "
                       "approves it (external groups) or immediately (internal)."),
        this));

    auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                    QStringLiteral("No beta groups exist for this app. Create one in App Store Connect first."), this);
    warning->setColor(ListingColors::orange(palette()));
    warning->setWordWrap(true);
    m_warning = warning;
    column()->addWidget(m_warning);
    m_listArea = toggleArea(280, 6);
    column()->addWidget(m_listArea);
    column()->addStretch(1);
    finish(QStringLiteral("arrow.up.circle.fill"));
}

QString PromoteBuildSheet::subtitle() const { return m_subtitle->fullText(); }
bool PromoteBuildSheet::showsNoGroupsWarning() const { return !m_warning->isHidden(); }

// Warning and list exclude each other, and both are dereferenced here, so the constructor must
// have made them before the first call.
void PromoteBuildSheet::togglesRebuilt() {
    const bool none = m_sheet->model().groups().isEmpty();
    m_warning->setHidden(!none);
    m_listArea->setHidden(none);
}

/*
 * Shows the beta groups as a grid of checkable cards and reports a click through groupPicked. The
 * model decides which group is selected: a click first puts the check marks back to the model's
 * choice and then sends the signal, and the marks move when selectedGroupChanged arrives. A change
 * of the groups themselves replaces the cards, while a change of selection just updates their
 * marks.
 */
#include "launch/views/BetaGroupsPanel.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingLabel.h"

#include "ui/views/AdaptiveGridLayout.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace TestFlightTexts;

namespace {
// Serves the grid and the size hints of the card alike, so both agree on the narrowest card. Two
// such cards and the gap take 240 + 10 + 240 = 490, the width at which one column can become two.
constexpr int minimumCardWidth = 240;
constexpr int gap = 10;
// A card is as wide as its column allows: a space wider than this holds one
// column more, so the bound never narrows a card.
constexpr int maximumCardWidth = 2 * minimumCardWidth + gap;
}

// ---- One card -----------------------------------------------------------------------------

BetaGroupCard::BetaGroupCard(const TestFlightModel::ASCBetaGroup &group, QWidget *parent)
    : QAbstractButton(parent), m_groupID(group.id) {
    // The checked state carries the selection, and paintEvent reads it to choose fill and border.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent doesn't draw this text; the eliding label below shows the name.
    setText(group.name);
    setAccessibleName(group.name);

    m_content = new QWidget(this);
    // Presses over the labels go to the button itself, which makes the whole card one click
    // target.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children take its button background role and so draw in the
    // button-text colour, which the secondary and green labels don't set.
    m_content->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    const auto look = groupLook(group.isInternal);
    row->addWidget(TestFlightStyle::symbolBox(look.symbol, TestFlightStyle::color(look.tone, palette()), 18, m_content));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new ElidingLabel(Qt::ElideRight, m_content);
    name->setFullText(group.name);
    QFont nameFont = TextStyle::callout();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    texts->addWidget(name);

    auto *detail = new QHBoxLayout;
    detail->setSpacing(4);
    QFont small = TextStyle::caption();
    // Scaling this way needs a caption font sized in points, as pointSizeF gives -1 for one sized
    // in pixels.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    auto *kind = new QLabel(groupKind(group.isInternal), m_content);
    QFont kindFont = small;
    kindFont.setWeight(QFont::DemiBold);
    kind->setFont(kindFont);
    TextStyle::makeSecondary(kind);
    detail->addWidget(kind);
    // Collects the same words the labels show, so detailText can return them as one line, such as
    // "Internal · Public link".
    m_detail = kind->text();
    if (group.publicLinkEnabled) {
        auto *link = new QLabel(QStringLiteral("\u00B7 Public link"), m_content);
        link->setFont(small);
        TextStyle::setForeground(link, TestFlightStyle::color(Tone::green, palette()));
        detail->addWidget(link);
        m_detail += QLatin1Char(' ') + link->text();
    }
    detail->addStretch(1);
    texts->addLayout(detail);
    row->addLayout(texts, 1);

    auto *chevron = new QLabel(m_content);
    // Taken from the caption font's height, so the chevron grows with the text.
    const int size = QFontMetrics(TextStyle::caption()).height();
    chevron->setPixmap(SymbolIcon::icon(QStringLiteral("chevron.right"), TextStyle::secondary(palette())).pixmap(size, size));
    row->addWidget(chevron);
}

QString BetaGroupCard::detailText() const { return m_detail; }

// The card has no layout of its own to derive a hint from, so it asks m_content. Content 300 wide
// gives 300, and content 180 wide gives 240.
QSize BetaGroupCard::sizeHint() const {
    const QSize content = m_content->sizeHint();
    return {std::max(minimumCardWidth, content.width()), content.height()};
}

// Leaves the content's width out, so a long group name can't keep the card from shrinking; the
// name label elides instead.
QSize BetaGroupCard::minimumSizeHint() const { return {minimumCardWidth, m_content->sizeHint().height()}; }

void BetaGroupCard::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    // No layout manages m_content, so without this it wouldn't follow the card's size.
    m_content->setGeometry(rect());
}

void BetaGroupCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = TextStyle::accent(palette());
    // A pen is centred on its path, so the inset is half of the 1.5 border drawn below. Without it
    // the outer half of the stroke would be clipped at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(area, 10, 10);
    const bool selected = isChecked();
    QColor fill = selected ? ListingColors::withAlpha(accent, 0.18) : palette().color(QPalette::Window).darker(106);
    // On a dark window colour a slightly darker fill would hardly stand out, so an unselected card
    // is made lighter there instead.
    if (!selected && palette().color(QPalette::Window).lightnessF() < 0.5) fill = palette().color(QPalette::Window).lighter(130);
    painter.fillPath(path, fill);
    if (selected) painter.strokePath(path, QPen(accent, 1.5));
    // Drawn apart from the selection border, so keyboard focus shows on an unselected card too.
    if (hasFocus()) painter.strokePath(path, QPen(ListingColors::withAlpha(accent, 0.6), 1, Qt::DotLine));
}

// ---- The panel ------------------------------------------------------------------------------

BetaGroupsPanel::BetaGroupsPanel(TestFlightModel &model, QWidget *parent)
    : CountedPanel(QStringLiteral("person.3.fill"), QStringLiteral("Beta groups"),
                   QStringLiteral("No beta groups yet. Create one in App Store Connect."), parent),
      m_model(model) {
    m_gridArea = contentArea();
    // As many columns as the width holds, counted again at every width: the
    // grid never keeps the columns of the width the screen opened at.
    m_grid = new AdaptiveGridLayout(minimumCardWidth, maximumCardWidth, gap, m_gridArea);

    connect(&m_model, &TestFlightModel::groupsChanged, this, &BetaGroupsPanel::rebuild);
    connect(&m_model, &TestFlightModel::selectedGroupChanged, this, &BetaGroupsPanel::syncSelection);
    // The signals tell of later changes only; groups the model already holds need this first
    // build.
    rebuild();
}

int BetaGroupsPanel::columnCount() const { return m_grid->columnsFor(m_gridArea->width()).first; }

void BetaGroupsPanel::rebuild() {
    // The cards are deleted at once, so a pointer to one must not be kept across groupsChanged.
    // The list is cleared right after, because syncSelection walks it and would otherwise meet
    // deleted cards.
    qDeleteAll(m_cards);
    m_cards.clear();
    const auto &groups = m_model.groups();
    setCount(groups.size());
    for (const auto &group : groups) {
        auto *card = new BetaGroupCard(group, m_gridArea);
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            syncSelection();   // a click toggles; the model's choice decides
            Q_EMIT groupPicked(card->groupID());
        });
        m_grid->addWidget(card);
        m_cards.append(card);
    }
    // New cards start unchecked, so the selection has to be put back after each rebuild.
    syncSelection();
}

void BetaGroupsPanel::syncSelection() {
    const auto selected = m_model.selectedGroupID();
    // setChecked emits toggled, not clicked, so syncing the marks isn't reported as a pick.
    // Without a selected group every card ends up unchecked.
    for (auto *card : std::as_const(m_cards)) card->setChecked(selected && card->groupID() == *selected);
}

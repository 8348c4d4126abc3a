/*
 * Makes the tickable group rows, the scroll area they sit in and the title label of a sheet.
 * area() comes first, because it creates the column that fill() puts rows into. The rows don't own
 * the ticks: one callback says how a box starts, another hears each change. The style changes only
 * the wording and place of the kind.
 */
#include "launch/views/GroupToggle.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace TestFlightTexts;

QLabel *sheetTitle(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    QFont font = TextStyle::title2();
    font.setBold(true);
    title->setFont(font);
    return title;
}

// Hands the new column back through the reference parameter, for later calls of fill().
QScrollArea *GroupToggle::area(int maxHeight, int spacing, QVBoxLayout *&column, QWidget *parent) {
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMaximumHeight(maxHeight);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(area);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(spacing);
    // Keeps a few rows together at the top; fill() inserts its rows before it.
    column->addStretch(1);
    area->setWidget(content);
    return area;
}

QList<GroupToggle *> GroupToggle::fill(QVBoxLayout *column, const QList<GroupToggle *> &old,
                                       const QList<TestFlightModel::ASCBetaGroup> &groups, Style style,
                                       const std::function<bool(const QString &)> &isTicked,
                                       const std::function<void(const QString &, bool)> &setTicked) {
    // Deleting a widget also takes it out of its layout, so only the stretch is left. The caller's
    // old pointers are dead from here on and must be replaced by the returned list.
    qDeleteAll(old);
    QList<GroupToggle *> toggles;
    int at = 0;
    for (const auto &group : groups) {
        auto *toggle = new GroupToggle(group, style, column->parentWidget());
        // Set before the signal is connected, so the starting state isn't reported as a change.
        toggle->box()->setChecked(isTicked(group.id));
        // The connection copies the callback and the identifier, because the references passed in
        // may not outlive this call.
        connect(toggle->box(), &QCheckBox::toggled, toggle, [setTicked, id = group.id](bool on) { setTicked(id, on); });
        // Three groups go in at 0, 1 and 2, which moves the stretch from 0 to 3.
        column->insertWidget(at++, toggle);
        toggles.append(toggle);
    }
    return toggles;
}

GroupToggle::GroupToggle(const TestFlightModel::ASCBetaGroup &group, Style style, QWidget *parent)
    : QWidget(parent), m_groupID(group.id) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_box = new QCheckBox(this);
    // The box has no text of its own, so a screen reader needs the group's name here.
    m_box->setAccessibleName(group.name);
    row->addWidget(m_box);
    const auto look = groupLook(group.isInternal);
    row->addWidget(TestFlightStyle::symbolBox(look.symbol, TestFlightStyle::color(look.tone, palette()), 16, this));

    auto *name = new ElidingLabel(Qt::ElideRight, this);
    name->setFullText(group.name);
    if (style == Style::promote) {
        m_kind = group.isInternal ? QStringLiteral("Internal \u00B7 no review needed") : QStringLiteral("External \u00B7 requires Beta App Review");
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QFont nameFont = TextStyle::callout();
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        texts->addWidget(name);
        auto *kind = new QLabel(m_kind, this);
        kind->setFont(TextStyle::caption());
        TextStyle::makeSecondary(kind);
        texts->addWidget(kind);
        row->addLayout(texts, 1);
    } else {
        m_kind = groupKind(group.isInternal);
        // The name takes the spare width, which pushes the kind to the end of the row.
        row->addWidget(name, 1);
        auto *kind = new QLabel(m_kind, this);
        kind->setFont(TextStyle::caption());
        TextStyle::makeSecondary(kind);
        row->addWidget(kind);
    }
}

void GroupToggle::mouseReleaseEvent(QMouseEvent *event) {
    // The whole row is the toggle's label.
    if (event->button() == Qt::LeftButton && m_box->isEnabled() && rect().contains(event->position().toPoint())) m_box->toggle();
    QWidget::mouseReleaseEvent(event);
}


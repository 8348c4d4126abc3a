/*
 * Builds the fixed parts of a setup card once: header, introduction, an empty slot for the steps,
 * and a sidebar hint with a settings button. setSteps() fills the slot through stepRow(), and
 * rebuilds it when the number of steps or one of their done flags changes. The card does none of
 * the setup itself: clicks are forwarded to the callbacks in m_actions, either of which may be
 * unset.
 */
#include "dashboard/views/WelcomeCard.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "dashboard/views/DashboardColors.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ProminentButton.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace W = AnalyticsWidgets;

namespace {

// The step's number, or a check once it is done, in a 32-point circle.
QWidget *badge(const DashboardCards::SetupStep &step, const QPalette &palette, QWidget *parent) {
    const QColor tint = step.done ? W::Tint::green() : TextStyle::accent(palette);
    // A corner radius of 16 on a 32 by 32 panel gives a full circle. The fill is the faint form of
    // the same tint that colours the mark inside.
    auto *circle = new FilledPanel(DashboardColors::faded(tint, step.done ? 0.2 : 0.15), 16, parent);
    circle->setFixedSize(32, 32);
    auto *layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *label = step.done ? W::icon(QStringLiteral("checkmark"), tint, 16, circle)
                              : W::tinted(QString::number(step.number), W::monospaceDigits(TextStyle::weighted(TextStyle::headline(), QFont::DemiBold)),
                                          tint, circle);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return circle;
}

// A step's action: filled with the accent colour, but never the default button,
// so Return doesn't pick one of the three steps.
QPushButton *stepButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    makeProminent(button);
    return button;
}
}

// The callbacks are moved into the member and read from there at click time, so the lambdas below
// capture only the card.
WelcomeCard::WelcomeCard(Actions actions, QWidget *parent) : GlassCard(20, parent), m_actions(std::move(actions)) {
    contentLayout()->setSpacing(14);
    const QColor accent = TextStyle::accent(palette());

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(W::icon(QStringLiteral("sparkles"), accent, QFontMetrics(TextStyle::largeTitle()).height(), this));
    header->addWidget(W::text(QStringLiteral("Welcome to Tolvaren"), TextStyle::weighted(TextStyle::title2(), QFont::Bold), this));
    header->addStretch(1);
    contentLayout()->addLayout(header);

    auto *intro = W::secondary(QStringLiteral("Tolvaren is your local-first cockpit for ASO, asset creation, and shipping Apple apps. "
                                              "Three quick steps to make it useful:"),
                               TextStyle::body(), this);
    // Without wrapping, the label would ask for the width of its whole text on one line and push
    // the card wider.
    intro->setWordWrap(true);
    contentLayout()->addWidget(intro);

    // Holds the place of the steps between the introduction and the divider. It stays empty until
    // setSteps() supplies a list, and later rebuilds touch only this layout.
    m_stepRows = new QVBoxLayout;
    m_stepRows->setSpacing(8);
    contentLayout()->addLayout(m_stepRows);
    contentLayout()->addWidget(W::divider(0.4, this));

    auto *sidebar = new QHBoxLayout;
    sidebar->setSpacing(10);
    // The icon and the settings button are aligned to the top, so they stay level with the title
    // when the explanation wraps onto more lines.
    sidebar->addWidget(W::icon(QStringLiteral("sidebar.left"), accent, QFontMetrics(TextStyle::title2()).height(), this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::text(QStringLiteral("Customise your sidebar"), TextStyle::weighted(TextStyle::callout(), QFont::DemiBold), this));
    auto *explain = W::secondary(
        QStringLiteral("Tolvaren ships with the core tools turned on. Advanced ones — Custom Product Pages, Localization Grid, "
                       "In-App Events, Simulator Tools, Crashes and more — are off by default to keep the sidebar focused. "
                       "Switch any of them on in Settings → Sidebar."),
        TextStyle::caption(), this);
    explain->setWordWrap(true);
    texts->addWidget(explain);
    sidebar->addLayout(texts, 1);
    // A quiet link-like button beside the text, unlike the steps' filled ones.
    auto *settings = new QToolButton(this);
    settings->setObjectName(QStringLiteral("sidebarSettings"));
    settings->setAutoRaise(true);
    settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settings->setIcon(SymbolIcon::icon(QStringLiteral("gearshape.fill"), accent));
    settings->setText(QStringLiteral("Open Settings"));
    settings->setFont(TextStyle::weighted(TextStyle::caption(), QFont::DemiBold));
    connect(settings, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an unset callback makes the click do nothing.
        if (m_actions.openSettings) m_actions.openSettings();
    });
    sidebar->addWidget(settings, 0, Qt::AlignTop);
    contentLayout()->addLayout(sidebar);
}

void WelcomeCard::setSteps(const QList<DashboardCards::SetupStep> &steps) {
    // Only the done flags are compared, so a list that differs just in its texts keeps the rows
    // and the stored steps as they are. The size test comes first because std::equal reads as many
    // elements from m_steps as steps has. An empty first list matches the empty initial one and
    // builds nothing.
    if (steps.size() == m_steps.size() && std::equal(steps.begin(), steps.end(), m_steps.begin(),
                                                     [](const auto &a, const auto &b) { return a.done == b.done; }))
        return;
    m_steps = steps;
    // Rows are replaced rather than updated, because finishing a step changes its badge, its title
    // style and whether it has a button.
    W::clear(m_stepRows);
    for (const auto &step : m_steps) m_stepRows->addWidget(stepRow(step));
}

// Builds one row from left to right: badge, texts, and a button only while the step is open. The
// texts take the spare width, which keeps the buttons at the right edge. A done step gets a
// struck-through title in the secondary style.
QWidget *WelcomeCard::stepRow(const DashboardCards::SetupStep &step) {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(badge(step, palette(), row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont titleFont = TextStyle::weighted(TextStyle::callout(), QFont::DemiBold);
    titleFont.setStrikeOut(step.done);
    texts->addWidget(step.done ? W::secondary(step.title, titleFont, row) : W::text(step.title, titleFont, row));
    texts->addWidget(W::secondary(step.subtitle, TextStyle::caption(), row));
    layout->addLayout(texts, 1);
    if (!step.done) {
        auto *button = stepButton(step.button, row);
        // Copied because the lambda outlives this call, while step refers to a list element that
        // the next setSteps() may replace.
        const auto action = step.action;
        connect(button, &QPushButton::clicked, this, [this, action] {
            // Opening the settings goes to the same callback as the button at the bottom of the
            // card; the other actions are handed to the step callback, which tells them apart by
            // the value.
            if (action == DashboardCards::SetupStep::Action::openSettings) {
                if (m_actions.openSettings) m_actions.openSettings();
            } else if (m_actions.step) {
                m_actions.step(action);
            }
        });
        layout->addWidget(button);
    }
    return row;
}

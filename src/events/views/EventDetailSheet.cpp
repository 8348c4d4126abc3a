/*
 * A dialog for one App Store event: a header, a tab bar, one scrolled tab page, a status line that
 * shows only while there is something to say, and a footer. EventSheetModel holds the state, and
 * the widgets are synced from it. Presses in the tab bar and footer go to the model, whose signals
 * run the sync methods and swap the page. The footer's action button is built once, for the action
 * that the event's state allows at that moment, and later changes only hide, show, relabel or
 * disable it.
 */
#include "events/views/EventDetailSheet.h"

#include "events/views/EventIdentityTab.h"
#include "events/views/EventImagesTab.h"
#include "events/views/EventLocalizationsTab.h"
#include "events/views/EventScheduleTab.h"
#include "events/views/EventWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/ScreenColumn.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace EventVocabulary;

namespace {
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    return line;
}
}

// The model is created first because the title, header, tab bar and footer read it while they are
// built. The scroll area must exist before showTab() puts a page into it, and the status row
// before syncStatus().
EventDetailSheet::EventDetailSheet(QString appID, QString appName, std::optional<ASCService::ASCEvent> existing,
                                   CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, WebHosts hosts, QWidget *parent)
    : QDialog(parent), m_model(new EventSheetModel(std::move(appID), std::move(appName), std::move(existing), credentials,
                                                  std::move(serviceUrl), clock, std::move(hosts), this)) {
    setWindowTitle(m_model->title());
    setMinimumSize(720, 600);
    resize(820, 720);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider(this));
    column->addWidget(buildTabBar());
    column->addWidget(divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // With the bar always shown, the page's width does not depend on its height, so switching
    // between a short and a long tab does not shift the contents sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    // The divider and the line share one widget, so hiding that widget takes both away and leaves
    // no doubled divider above the footer.
    m_statusRow = new QWidget(this);
    auto *statusColumn = new QVBoxLayout(m_statusRow);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(0);
    statusColumn->addWidget(divider(m_statusRow));
    m_status = new SymbolLabel(QStringLiteral("info.circle"), QString(), m_statusRow);
    m_status->setColor(TextStyle::secondary(palette()));
    m_status->setTextFont(TextStyle::callout());
    m_status->setOutcomeLine();
    m_status->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setContentsMargins(16, 8, 16, 8);
    statusColumn->addWidget(m_status);
    column->addWidget(m_statusRow);
    column->addWidget(divider(this));
    column->addWidget(buildFooter());

    connect(m_model, &EventSheetModel::tabChanged, this, &EventDetailSheet::showTab);
    // Whether a tab can be used is asked of the model again once the event's ID changes.
    connect(m_model, &EventSheetModel::eventIDChanged, this, &EventDetailSheet::syncTabs);
    connect(m_model, &EventSheetModel::statusChanged, this, &EventDetailSheet::syncStatus);
    connect(m_model, &EventSheetModel::workingChanged, this, &EventDetailSheet::syncStateAction);
    // The button's label depends on both flags: work can go on while the first reading ends, and
    // then only this signal changes the text.
    connect(m_model, &EventSheetModel::readingFirstChanged, this, &EventDetailSheet::syncStateAction);
    connect(m_model, &EventSheetModel::finished, this, &EventDetailSheet::done);
    connect(m_model, &EventSheetModel::stateChanged, this, &EventDetailSheet::syncState);
    syncTabs();
    syncStatus();
    syncStateAction();
    showTab();
    // Nothing here waits for the load. It comes last because the coroutine may already run in part
    // within this call, and its signals should find the connections and widgets in place.
    QCoro::connect(m_model->loadLocalizations(), this, [] {});
}

EventDetailSheet::~EventDetailSheet() = default;

QWidget *EventDetailSheet::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(m_model->title(), header);
    QFont titleFont = TextStyle::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    // The app's name as App Store Connect serves it: cut with "…" rather than widening the sheet.
    auto *app = PlainLabel::eliding(m_model->appName(), TextStyle::subheadline(), header);
    TextStyle::makeSecondary(app);
    titles->addWidget(app);
    row->addLayout(titles, 1);
    // Without an existing event there is no chip, and syncState() then leaves the header alone.
    if (const auto &event = m_model->existing()) {
        m_stateChip = stateChip(event->eventState, header);
        row->addWidget(m_stateChip, 0, Qt::AlignTop);
    }
    return header;
}

QWidget *EventDetailSheet::stateChip(const QString &state, QWidget *parent) {
    auto *chip = EventWidgets::chip(stateLabel(state), EventWidgets::color(stateTone(state), this), 0.18, parent);
    chip->setObjectName(QStringLiteral("stateChip"));
    return chip;
}

// Puts a newly built chip in the old one's place, since label and colour both come from the state,
// then checks whether the footer's action still applies.
void EventDetailSheet::syncState() {
    if (m_stateChip && m_model->existing()) {
        QWidget *chip = stateChip(m_model->existing()->eventState, m_stateChip->parentWidget());
        // replaceWidget() hands back the layout item of the old chip, which the caller must
        // delete. It does not delete the chip itself, so that follows separately, after its parent
        // has been used for the last time.
        delete m_stateChip->parentWidget()->layout()->replaceWidget(m_stateChip, chip);
        delete m_stateChip;
        m_stateChip = chip;
    }
    // An action the event's state no longer allows is offered no more.
    if (m_stateAction) m_stateAction->setHidden(m_model->stateAction() != m_builtAction);
}

QWidget *EventDetailSheet::buildTabBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    for (const Tab tab : allCases<Tab>()) {
        auto *button = new QPushButton(SymbolIcon::icon(symbol(tab)), rawValue(tab), bar);
        button->setCheckable(true);
        button->setFlat(true);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text
        // field could then press one of them.
        button->setAutoDefault(false);
        button->setFont(TextStyle::callout());
        // A click toggles a checkable button before this runs, so pressing the tab already showing
        // would leave it unchecked. syncTabs() sets it right from the model even when the tab did
        // not change.
        connect(button, &QPushButton::clicked, this, [this, tab] {
            m_model->setTab(tab);
            syncTabs();
        });
        // tabButton() finds a button by its tab's position in allCases, so the order of appending
        // must stay that of the loop.
        m_tabButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

QWidget *EventDetailSheet::buildFooter() {
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    switch (m_model->stateAction()) {
    case EventSheetModel::StateAction::submitForReview:
        m_stateAction = symbolButton(QStringLiteral("paperplane.fill"), QStringLiteral("Submit for review"), footer);
        makeProminent(m_stateAction);
        break;
    case EventSheetModel::StateAction::archive:
        m_stateAction = symbolButton(QStringLiteral("archivebox.fill"), QStringLiteral("Archive"), footer);
        m_stateAction->setToolTip(QStringLiteral("App Store Connect archives events on its web site: this opens the event there."));
        break;
    case EventSheetModel::StateAction::none: break;
    }
    // Kept for syncState(), which compares it with the model's current action.
    m_builtAction = m_model->stateAction();
    if (m_stateAction) {
        m_stateAction->setAutoDefault(false);
        connect(m_stateAction, &QPushButton::clicked, this, &EventDetailSheet::runStateAction);
        row->addWidget(m_stateAction);
    }
    row->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), footer);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &EventDetailSheet::done);
    row->addWidget(m_close);
    return footer;
}

// Gives null for a tab without a button, as before buildTabBar() has filled the list.
QPushButton *EventDetailSheet::tabButton(Tab tab) const { return m_tabButtons.value(allCases<Tab>().indexOf(tab)); }

// isHidden() tells whether the row itself was hidden, so the text can be read even before the
// sheet is on screen, when isVisible() would still be false.
QString EventDetailSheet::statusText() const { return m_statusRow->isHidden() ? QString() : m_status->text(); }

// Asks the model for the action at the time of the press instead of relying on the one the button
// was built for.
void EventDetailSheet::runStateAction() {
    switch (m_model->stateAction()) {
    case EventSheetModel::StateAction::submitForReview:
        if (m_model->isWorking()) return;
        // The submission starts from the callback given to the question, not from the press
        // itself.
        EventWidgets::ask(this, submitConfirmation(m_model->referenceName),
                          [this] { QCoro::connect(m_model->submitForReview(), this, [] {}); });
        break;
    case EventSheetModel::StateAction::archive:
        // Archiving changes nothing in the model but the status line. Without a web address,
        // neither the browser nor the line is touched.
        if (const auto url = m_model->eventWebURL()) {
            QDesktopServices::openUrl(*url);
            m_model->setStatus(QStringLiteral("App Store Connect archives events on its web site: archive it on the page that opened in "
                                              "your browser."));
        }
        break;
    case EventSheetModel::StateAction::none: break;
    }
}

// Builds the page anew from the model on each call and discards the old one, so whatever must
// survive a change of tab has to be kept in the model.
void EventDetailSheet::showTab() {
    // Deleted later, not at once, because the change of tab may have been set off by a control on
    // this very page, whose handler is still running.
    if (m_tabWidget) m_tabWidget->deleteLater();
    QWidget *tab = nullptr;
    switch (m_model->tab()) {
    case Tab::identity: tab = new EventIdentityTab(*m_model); break;
    case Tab::localizations: tab = new EventLocalizationsTab(*m_model); break;
    case Tab::images: tab = new EventImagesTab(*m_model); break;
    case Tab::schedule: tab = new EventScheduleTab(*m_model); break;
    }
    tab->setContentsMargins(20, 20, 20, 20);
    m_tabWidget = tab;
    // setWidget() would delete the old page immediately. Taking it out first leaves it to the
    // deferred deletion above.
    m_scroll->takeWidget();
    m_scroll->setWidget(tab);
    syncTabs();
}

void EventDetailSheet::syncTabs() {
    const QColor accent = TextStyle::accent(palette());
    for (const Tab tab : allCases<Tab>()) {
        auto *button = tabButton(tab);
        const bool selected = tab == m_model->tab();
        const bool usable = m_model->isTabUsable(tab);
        button->setChecked(selected);
        button->setEnabled(usable);
        QFont font = TextStyle::callout();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        // The accent goes in as three numbers for the background and as a hex name for the text:
        // 0, 122, 255 gives rgba(0,122,255,0.15) and #007aff.
        button->setStyleSheet(selected ? QStringLiteral("QPushButton { background: rgba(%1,%2,%3,0.15); color: %4; border-radius: 12px;"
                                                        " padding: 6px 12px; border: none; }")
                                             .arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(accent.name())
                                       : QStringLiteral("QPushButton { background: transparent; border-radius: 12px; padding: 6px 12px;"
                                                        " border: none; }"));
        // The effect belongs to its button and is made once; later calls only change its opacity,
        // 1.0 for a usable tab and 0.4 for another.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        effect->setOpacity(usable ? 1.0 : 0.4);
    }
}

void EventDetailSheet::syncStatus() {
    const auto status = m_model->status();
    // Not the line of the writes held, which no press asked for just then: the sheet stays where the user has it.
    const bool news = isVisible() && status && !m_model->statusIsHeld() && (m_statusRow->isHidden() || *status != m_status->text());
    // The line shows under the page and takes its room from the page's foot: the control the
    // user is at (a save button pressed at the foot, its focus waiting while it saves) stays
    // whole in view above the line, not half under it.
    if (status && m_statusRow->isHidden() && m_scroll->widget()) {
        // If the focus is not on the page, for instance because the pressed button was disabled,
        // the control still waiting for it is used.
        QWidget *at = focusWidget();
        if (!at || !m_scroll->widget()->isAncestorOf(at)) at = ScreenColumn::focusWaitingIn(m_scroll->widget());
        const QRect place = at ? QRect(at->mapTo(m_scroll->viewport(), QPoint(0, 0)), at->size()) : QRect();
        // Only a control wholly in view is kept there. In a viewport 500 high, a button 30 high at
        // 465 fits, but a status row of 40 would leave 460 and cover it. The zero timer lets the
        // layout shrink the viewport first, and with the control as context it is dropped if the
        // control is deleted.
        if (at && m_scroll->viewport()->rect().contains(place))
            QTimer::singleShot(0, at, [this, at] { m_scroll->ensureWidgetVisible(at, 0, 8); });
    }
    m_statusRow->setHidden(!status);
    m_status->setText(status.value_or(QString()));
    // Comes last, so that the row is shown and holds its new text when it is revealed.
    if (news) OutcomeLine::reveal(m_status, m_status->textLabel(), this);
}

// Only the submit button changes its label and enabled state with the work; an archive button
// stays as built.
void EventDetailSheet::syncStateAction() {
    if (!m_stateAction || m_model->stateAction() != EventSheetModel::StateAction::submitForReview) return;
    m_stateAction->setText(!m_model->isWorking()   ? QStringLiteral("Submit for review")
                           : m_model->readsFirst() ? UnansweredWrite::readingLabel()
                                                   : QStringLiteral("Submitting\u2026"));
    // Qt moves the focus off a button that is disabled, so this goes through ScreenColumn instead
    // of a plain setEnabled().
    ScreenColumn::setEnabledKeepingPlace(m_stateAction, !m_model->isWorking());
}

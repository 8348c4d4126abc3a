/*
 * Shows the in-app events of one chosen app and lets the user create, open and delete them. The
 * constructor builds the widgets once; after that the model and the credentials watch send
 * signals, and the sync methods copy their state into the widgets. User actions start model
 * coroutines whose callbacks are empty, because the outcome comes back through those signals.
 * Event rows are not patched but thrown away and built again on each sync of the events, and the
 * two button lists are refilled along with them.
 */
#include "events/views/AppEventsView.h"

#include "events/views/EventDetailSheet.h"
#include "events/views/EventWidgets.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/RetryRow.h"
#include "platform/CountText.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace EventVocabulary;

// Delegates with the shared credentials store, the default service URL and empty web hosts.
// environment.clock is dereferenced here, so it must be set, and the clock it points to must
// outlive the view, which keeps only a reference.
AppEventsView::AppEventsView(const ScreenEnvironment &environment, QWidget *parent)
    : AppEventsView(CredentialsStore::shared(), ASCService::defaultBaseUrl(), *environment.clock, WebHosts{}, parent) {}

// The store and the clock are held by reference and must outlive the view, while m_model and
// m_watch are its children and are deleted with it. serviceUrl is copied into the member and not
// moved, because the model's initialiser still needs it. build() has to run before the connects
// and the first syncs: the sync methods write to its widgets without checking for null.
AppEventsView::AppEventsView(CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, WebHosts hosts, QWidget *parent)
    : BackgroundGradient(parent), m_credentials(credentials), m_serviceUrl(serviceUrl), m_clock(clock), m_hosts(std::move(hosts)),
      m_model(new AppEventsModel(credentials, serviceUrl, clock, this)), m_watch(new CredentialsWatch(credentials, this)) {
    setObjectName(QStringLiteral("appEventsView"));
    build();
    // The watch's signals split the work: changed refreshes what is shown, dropDue forgets the old
    // account, and loadDue starts loading the app list.
    connect(m_watch, &CredentialsWatch::changed, this, &AppEventsView::syncCredentials);
    connect(m_watch, &CredentialsWatch::dropDue, this, &AppEventsView::dropAccount);
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadApps(), this, [] {}); });
    connect(m_model, &AppEventsModel::appsChanged, this, &AppEventsView::syncApps);
    // A new choice takes the same way as a new list, since syncApps() also sets the picker's
    // current row from the model.
    connect(m_model, &AppEventsModel::selectedAppChanged, this, &AppEventsView::syncApps);
    connect(m_model, &AppEventsModel::loadingChanged, this, [this] {
        // The picker's placeholder follows the app list's state; a filled picker stays as it is.
        if (m_model->apps().isEmpty()) syncApps();
        else syncButtons();
    });
    // The empty state depends on loading too: it stays hidden while a load runs that may still
    // bring events.
    connect(m_model, &AppEventsModel::loadingChanged, this, &AppEventsView::syncEvents);
    connect(m_model, &AppEventsModel::statusChanged, this, &AppEventsView::syncStatus);
    connect(m_model, &AppEventsModel::eventsChanged, this, &AppEventsView::syncEvents);
    // A row reads canDelete() once, when it is built, so a change in what is being deleted needs
    // the rows built again to switch their buttons.
    connect(m_model, &AppEventsModel::deletingChanged, this, &AppEventsView::syncEvents);
    // The connects report only what happens after them, so the starting state is pulled once by
    // hand.
    syncCredentials();
    syncApps();
    syncStatus();
    syncEvents();
}

AppEventsView::~AppEventsView() = default;

// Lays out two alternatives that syncCredentials() swaps: the warning card, and m_connected with
// the controls, the status card and the list. Hiding m_connected takes all three off the page
// without touching their own hidden flags, so they come back as they were.
void AppEventsView::build() {
    auto *column = TestFlightStyle::screenPage(this, 16, QStringLiteral("In-App Events"),
                                               QStringLiteral("Plan, localize, illustrate, and submit App Store in-app events end-to-end."),
                                               QStringLiteral("calendar.badge.plus"));
    // The widgets below are parented to the widget that owns the page's layout, so they are placed
    // inside it and deleted with it.
    auto *content = column->parentWidget();

    m_warning = new GlassCard(20, content);
    auto *warning = new SymbolLabel(QStringLiteral("key.slash"),
                                    QStringLiteral("Add your App Store Connect API key in Settings (Ctrl+,) to use this feature."), m_warning);
    warning->setColor(ListingColors::orange(palette()));
    warning->setWordWrap(true);
    m_warning->contentLayout()->addWidget(warning);
    column->addWidget(m_warning);

    m_connected = new QWidget(content);
    auto *connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(16);
    connected->addWidget(buildControls(m_connected));

    m_statusCard = new GlassCard(20, m_connected);
    m_status = new SymbolLabel(QStringLiteral("info.circle"), QString(), m_statusCard);
    m_status->setColor(TextStyle::secondary(palette()));
    m_status->setOutcomeLine();
    m_status->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    // The stretch gives the message the spare width, which keeps Retry at the right edge.
    statusRow->addWidget(m_status, 1);
    m_retry = RetryRow::button(m_statusCard);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A keyring that failed to give the key is asked again; a failed load runs again.
        if (m_watch->state() == CredentialsWatch::State::unreadable) m_credentials.retryIfReadFailed();
        else reload();
    });
    statusRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_statusCard->contentLayout()->addLayout(statusRow);
    connected->addWidget(m_statusCard);

    connected->addWidget(buildList(m_connected));
    column->addWidget(m_connected);
    // Takes up the height left over, so the cards stay together at the top of a tall window.
    column->addStretch(1);
}

// Builds the card with the app picker, New event and Refresh. Whether the buttons are enabled, and
// what Refresh says, is left to syncButtons().
QWidget *AppEventsView::buildControls(QWidget *parent) {
    auto *card = new GlassCard(16, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *label = new SymbolLabel(QStringLiteral("app.fill"), QStringLiteral("App"), card);
    label->setTextFont(TextStyle::subheadline());
    row->addWidget(label);
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), card);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setMinimumContentsLength(18);
    // This policy takes the width from the 18-character minimum plus an icon and not from the
    // longest name, so refilling the picker doesn't make the row jump.
    m_appPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated reports only a choice made by the user, so a picker refilled in code can't start a
    // load. The ID travels as item data; the placeholder row carries an empty one.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        QCoro::connect(m_model->selectApp(m_appPicker->itemData(index).toString()), this, [] {});
    });
    row->addWidget(m_appPicker);
    row->addStretch(1);
    m_newEvent = symbolButton(QStringLiteral("plus"), QStringLiteral("New event"), card);
    makeProminent(m_newEvent);
    connect(m_newEvent, &QPushButton::clicked, this, [this] { openSheet(std::nullopt); });
    row->addWidget(m_newEvent);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), card);
    connect(m_refresh, &QPushButton::clicked, this, &AppEventsView::reload);
    row->addWidget(m_refresh);
    card->contentLayout()->setContentsMargins(16, 12, 16, 12);
    card->contentLayout()->addLayout(row);
    return card;
}

// Builds the card with the count, the empty state and a container for the rows. syncEvents()
// decides which of them shows; m_rowsLayout stays for the life of the view and only its contents
// are replaced.
QWidget *AppEventsView::buildList(QWidget *parent) {
    auto *card = new GlassCard(20, parent);
    auto *column = card->contentLayout();
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *title = new SymbolLabel(QStringLiteral("calendar"), QStringLiteral("Events"), card);
    title->setTextFont(TextStyle::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_count = new QLabel(card);
    m_count->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_count);
    header->addWidget(m_count);
    column->addLayout(header);

    m_empty = new QWidget(card);
    // Together with the stretches above and below its contents, the minimum height keeps the hint
    // centred in an area that doesn't collapse to two lines.
    m_empty->setMinimumHeight(200);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("calendar.badge.plus"), TextStyle::accent(palette())).pixmap(36, 36));
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("No events yet \u2014 hit <b>New event</b> to draft your first one."), m_empty);
    text->setTextFormat(Qt::RichText);
    text->setFont(TextStyle::callout());
    TextStyle::makeSecondary(text);
    empty->addWidget(text, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    column->addWidget(m_empty);

    m_rows = new QWidget(card);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The gap comes from the 4-pixel margins that each row has above and below, so a divider sits
    // midway between its neighbours.
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);
    return card;
}

// Builds one event's row and appends its two buttons to m_openButtons and m_deleteButtons.
// syncEvents() relies on each call adding one button to both, so that an index means the same row
// in either list. The click handlers capture the event by value, since the model's list may be
// replaced while the row still stands.
QWidget *AppEventsView::buildRow(const AppEventsModel::ASCEvent &event, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    QFont nameFont = TextStyle::callout();
    nameFont.setWeight(QFont::DemiBold);
    // Cut to the row's room beside its chips, whole in the tooltip.
    first->addWidget(PlainLabel::eliding(event.referenceName, nameFont, row));
    const QColor accent = TextStyle::accent(palette());
    first->addWidget(EventWidgets::chip(badgeText(event.badge), accent, 0.15, row));
    first->addWidget(EventWidgets::chip(stateLabel(event.eventState), EventWidgets::color(stateTone(event.eventState), this), 0.18, row));
    first->addStretch(1);
    texts->addLayout(first);
    // The purpose comes first, and the purchase requirement follows after a middle dot only if the
    // event has one. The joined text passes through capped() with a limit of 120, and the label
    // below is kept to one line.
    QString second = purposeText(event.purpose);
    if (event.purchaseRequirement) second += QStringLiteral("  \u00b7  ") + purchaseText(*event.purchaseRequirement);
    auto *audience = EventWidgets::captionNote(TestFlightStyle::capped(second, 120), row);
    audience->setWordWrap(false);
    texts->addWidget(audience);
    layout->addLayout(texts, 1);

    auto *open = new QPushButton(QStringLiteral("Open"), row);
    makeProminent(open);
    connect(open, &QPushButton::clicked, this, [this, event] { openSheet(event); });
    layout->addWidget(open);
    auto *trash = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), ListingColors::red(palette())), QString(), row);
    trash->setFlat(true);
    trash->setToolTip(QStringLiteral("Delete event"));
    // The button has only an icon, so the event's name goes into the accessible name; without it
    // the delete buttons of all rows would sound alike.
    trash->setAccessibleName(QStringLiteral("Delete ") + event.referenceName);
    trash->setEnabled(m_model->canDelete(event.id));
    connect(trash, &QPushButton::clicked, this, [this, event] { confirmDelete(event); });
    layout->addWidget(trash);
    m_openButtons.append(open);
    m_deleteButtons.append(trash);
    return row;
}

// isHidden() reads the flag set on the widget itself, while isVisible() would also be false when
// the screen around it isn't shown. The accessors here therefore answer correctly before the first
// show.
bool AppEventsView::showsCredentialsWarning() const { return !m_warning->isHidden(); }
QString AppEventsView::statusText() const { return m_statusCard->isHidden() ? QString() : m_status->text(); }
bool AppEventsView::showsEmptyState() const { return !m_empty->isHidden(); }
QString AppEventsView::countText() const { return m_count->text(); }
QList<QPushButton *> AppEventsView::openButtons() const { return m_openButtons; }
QList<QPushButton *> AppEventsView::deleteButtons() const { return m_deleteButtons; }

// Shows either the warning or the connected part. Only the missing state brings the warning: an
// unreadable keyring has to keep the status card in view, because its error and its Retry appear
// there.
void AppEventsView::syncCredentials() {
    // Saved credentials whose key the keyring is still reading show the controls, loading.
    const bool missing = m_watch->state() == CredentialsWatch::State::missing;
    m_warning->setHidden(!missing);
    m_connected->setHidden(missing);
    // The buttons and the status line read the watch's state themselves, so they are refreshed
    // here even if nothing changed in the model.
    syncButtons();
    syncStatus();
}

// Runs when the watch says that the old account's data is due to go. The dialogs close first and
// the model is cleared last, so none of them is left open over data that is gone.
void AppEventsView::dropAccount() {
    // The sheet and the question belong to an event of the old account: closed, they read nothing.
    if (m_sheet) {
        // finished normally reloads the events. Cut off here, closing the sheet can't start a load
        // of a list that clear() is about to drop.
        disconnect(m_sheet, &QDialog::finished, this, nullptr);
        m_sheet->close();
    }
    if (m_confirmation) m_confirmation->close();
    m_model->clear();
}

// Serves both Refresh and the Retry of a failed load; what has to be loaded again is decided in
// the model.
void AppEventsView::reload() { QCoro::connect(m_model->reload(), this, [] {}); }

// Refills the picker with one row per app, the ID as item data, or with a single placeholder row
// if there are no apps. clear() loses the current row, so the model's choice is set again
// afterwards.
void AppEventsView::syncApps() {
    using AppsState = AppEventsModel::AppsState;
    // Blocked until the method returns, so nothing that listens to the picker reacts to an emptied
    // or half-filled list.
    const QSignalBlocker blocker(m_appPicker);
    m_appPicker->clear();
    if (m_model->apps().isEmpty()) {
        // "Loading…" only while the list is on its way; a failed list is unknown, an empty one says so.
        const AppsState state = m_model->appsState();
        const QString placeholder = state == AppsState::failed   ? QStringLiteral("\u2014")
                                    : state == AppsState::loaded ? QStringLiteral("No apps")
                                                                 : QStringLiteral("Loading\u2026");
        m_appPicker->addItem(placeholder, QString());
    }
    for (const auto &app : m_model->apps()) m_appPicker->addItem(app.name, app.id);
    const auto selected = m_model->selectedAppID();
    // The row is looked up by ID, as positions may differ in a new list; an ID that isn't there
    // gives -1 and leaves no row current. Without a choice row 0 shows, either the placeholder or
    // the first app.
    m_appPicker->setCurrentIndex(selected ? m_appPicker->findData(*selected) : 0);
    syncButtons();
}

// Derives both buttons from the watch, the model's loading flag and the state of the app list. For
// example, with a ready key, no app and a failed app list, New event is disabled while Refresh is
// enabled and reads "Refresh".
void AppEventsView::syncButtons() {
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    const bool hasApp = m_model->selectedAppID().has_value();
    const bool busy = state == State::reading || m_model->isLoading() || m_model->appsState() == AppEventsModel::AppsState::loading;
    // busy plays no part here: a new event can be started while a list is still loading.
    m_newEvent->setEnabled(hasApp && state == State::ready);
    m_refresh->setText(busy ? QStringLiteral("Loading\u2026") : QStringLiteral("Refresh"));
    // Without an app, Refresh asks for the app list again.
    m_refresh->setEnabled(!busy && state == State::ready);
}

// Picks one line by rank: the keyring's error, then the note that the key is still being read,
// then the model's own status. If none applies the card is hidden.
void AppEventsView::syncStatus() {
    const bool unreadable = m_watch->state() == CredentialsWatch::State::unreadable;
    const auto status = unreadable              ? std::optional(m_watch->keyringError())
                        : m_watch->isReading() ? std::optional(CredentialsWatch::readingText())
                                               : m_model->status();
    // A new line is brought into view: it may tell the outcome of a write sent from a row far below, or from the sheet.
    // Not the line of the writes held, which no press asked for just then: the page stays where the user has it.
    const bool news = isVisible() && status && !(status == m_model->status() && m_model->statusIsHeld()) &&
                      (m_statusCard->isHidden() || *status != m_status->text());
    // news has to be settled before this line, because it compares the new text with the old text
    // and hidden flag that are overwritten from here on. The same text set twice is revealed once,
    // unless the card was hidden in between.
    m_statusCard->setHidden(!status);
    m_status->setText(status.value_or(QString()));
    m_retry->setVisible(unreadable || m_model->canRetry());
    // Comes last, when the card is already shown and holds its new text.
    if (news) OutcomeLine::reveal(m_statusCard, m_status->textLabel(), this);
}

// Rebuilds the count, the empty state and the rows from the model. Pointers taken earlier from
// openButtons() or deleteButtons() must not be kept across a call, since their rows are queued for
// deletion here.
void AppEventsView::syncEvents() {
    const auto &events = m_model->events();
    // Until a list of the chosen app has arrived its count is unknown, and no list means no empty state.
    const bool known = m_model->eventsAppID().has_value();
    m_count->setText(known ? CountText::of(events.size()) : QStringLiteral("\u2014"));
    m_empty->setHidden(!(known && events.isEmpty() && !m_model->isLoading()));
    // The rows are made again: a row's button that has the focus hands it to the same button of
    // the row in its place (the one after it, once it was deleted), not to the next control a page away.
    const QWidget *focus = window()->focusWidget();
    // Gives the index of the focused button, or the list's size if it isn't there. With three rows
    // and the focus on the second delete button, focusedDelete is 1, focusedOpen is 3 and
    // focusedRow becomes 1.
    const auto rowOf = [focus](const QList<QPushButton *> &buttons) {
        return std::find(buttons.cbegin(), buttons.cend(), focus) - buttons.cbegin();
    };
    const qsizetype focusedOpen = rowOf(m_openButtons), focusedDelete = rowOf(m_deleteButtons);
    const bool onDelete = focusedDelete < m_deleteButtons.size();
    const qsizetype focusedRow = onDelete ? focusedDelete : focusedOpen < m_openButtons.size() ? focusedOpen : -1;
    // The lists may be emptied only now, since the search for the focused button needed the old
    // ones.
    m_openButtons.clear();
    m_deleteButtons.clear();
    while (auto *item = m_rowsLayout->takeAt(0)) {
        // deleteLater() keeps the widget alive until the event loop runs again, so a button whose
        // signal is still being delivered isn't destroyed under it. The layout item belongs to the
        // caller after takeAt() and can go at once.
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < events.size(); ++i) {
        m_rowsLayout->addWidget(buildRow(events[i], m_rows));
        // No divider follows the last row: three events get two dividers.
        if (i + 1 == events.size()) break;
        auto *divider = new QFrame(m_rows);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.4);"));
        m_rowsLayout->addWidget(divider);
    }
    if (focusedRow < 0 || m_openButtons.isEmpty()) return;
    // Clamped to the new last row. If the focus was on the last of four rows, index 3, and one row
    // is gone, index 2 takes it.
    const qsizetype row = std::min(focusedRow, m_openButtons.size() - 1);
    // A disabled button can't take the focus, so Open in the same row steps in for a delete button
    // that is switched off.
    QPushButton *heir = onDelete && m_deleteButtons[row]->isEnabled() ? m_deleteButtons[row] : m_openButtons[row];
    heir->parentWidget()->show();   // the layout would show the new row only on the next turn, too late to take the focus
    heir->setFocus(Qt::OtherFocusReason);
}

// Opens the sheet for a new event, given as nullopt, or for an existing one; it does nothing while
// a sheet is open or no app is chosen. An existing event must still be in the model's list,
// because the caller passes a copy that may be older than that list.
void AppEventsView::openSheet(std::optional<AppEventsModel::ASCEvent> event) {
    if (m_sheet || !m_model->selectedAppID()) return;
    // An existing event opens with the app its list was loaded for, never the picker's latest choice.
    QString appID = *m_model->selectedAppID();
    std::optional<ASCApp> app = m_model->selectedApp();
    if (event) {
        const auto owner = m_model->eventsAppID();
        const bool listed = std::any_of(m_model->events().begin(), m_model->events().end(),
                                        [&](const AppEventsModel::ASCEvent &e) { return e.id == event->id; });
        if (!owner || !listed) return;
        appID = *owner;
        app = m_model->eventsApp();
    }
    // event is moved from here, but a moved-from optional that held a value still says it has one,
    // so the tests of event below still tell a new event from an existing one. Its contents must
    // not be read any more.
    m_sheet = new EventDetailSheet(appID, app ? app->name : QString(), std::move(event), m_credentials, m_serviceUrl, m_clock, m_hosts,
                                   this);
    // The IDs are handed over only if the list belongs to the new event's app. An eventsAppID()
    // without a value equals no appID, so a list that hasn't arrived is left out as well.
    if (!event && m_model->eventsAppID() == appID) {
        // What the list holds now tells an event a create made, but didn't answer, from an older one of the same name.
        QSet<QString> listed;
        for (const auto &shown : m_model->events()) listed.insert(shown.id);
        m_sheet->model().setListedEventIDs(std::move(listed));
    }
    // The closed sheet deletes itself and the QPointer m_sheet turns null, which lets the next
    // openSheet() through.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &EventDetailSheet::done, this, [this] {
        if (m_sheet) m_sheet->close();
    });
    // However the sheet closes (Close, Escape, the window's ✕), the list shows what it changed.
    connect(m_sheet, &QDialog::finished, this, [this] { QCoro::connect(m_model->loadEvents(), this, [] {}); });
    if (!event)
        // A created event is listed at once, behind the sheet.
        connect(&m_sheet->model(), &EventSheetModel::eventIDChanged, this, [this] { QCoro::connect(m_model->loadEvents(), this, [] {}); });
    // A write of the sheet that App Store Connect didn't answer: the list shows what it holds now.
    connect(&m_sheet->model(), &EventSheetModel::eventsMayHaveChanged, this,
            [this] { QCoro::connect(m_model->loadEvents(), this, [] {}); });
    // open() returns at once and leaves the sheet modal to its window, so what follows from it
    // arrives through the connections made above.
    m_sheet->open();
}

// The delete is sent only from the callback given to ask(). The event is captured by value, as the
// row that asked may be gone when the answer comes, and the box is kept so that dropAccount() can
// close it.
void AppEventsView::confirmDelete(const AppEventsModel::ASCEvent &event) {
    m_confirmation = EventWidgets::ask(this, deleteEventConfirmation(event.referenceName),
                                       [this, event] { QCoro::connect(m_model->deleteEvent(event), this, [] {}); });
}

// Null when no sheet is open, so callers have to check.
EventDetailSheet *AppEventsView::sheet() const { return m_sheet; }

/*
 * Puts builds, beta groups and testers of one app on a single page and opens the dialogs that
 * change them. User actions start coroutines on the TestFlight model; their results come back as
 * model signals, and the sync methods set texts and visibility from the model and the credentials
 * watch. m_testersLine remembers whether a tester's invitation or removal is running, has ended or
 * neither, and so decides where on the page the status card stands.
 */
#include "launch/views/TestFlightView.h"
#include "ui/views/QuestionBox.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/AddTesterSheet.h"
#include "launch/views/BetaGroupsPanel.h"
#include "launch/views/BuildsPanel.h"
#include "launch/views/GroupToggle.h"
#include "launch/views/PromoteBuildSheet.h"
#include "launch/views/TestFlightWidgets.h"
#include "launch/views/TestersPanel.h"
#include "listing/views/ListingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/RetryRow.h"
#include "ui/views/SymbolLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// A card whose content column is leading-aligned with 10 between its parts.
GlassCard *card(qreal radius, QWidget *content, QWidget *parent) {
    auto *glass = new GlassCard(radius, parent);
    glass->contentLayout()->setSpacing(10);
    glass->contentLayout()->addWidget(content);
    return glass;
}

}

TestFlightView::TestFlightView(const ScreenEnvironment &environment, QWidget *parent)
    : TestFlightView(CredentialsStore::shared(), environment.openSettings, ASCService::defaultBaseUrl(), *environment.clock, parent) {}

TestFlightView::TestFlightView(CredentialsStore &credentials, std::function<void()> openSettings, QUrl serviceUrl,
                               const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_credentials(credentials), m_openSettingsAction(std::move(openSettings)),
      m_model(new TestFlightModel(std::move(serviceUrl), clock, this)), m_watch(new CredentialsWatch(credentials, this)) {
    setObjectName(QStringLiteral("testFlightView"));
    // The widgets must exist before the connections and the sync calls below, which dereference
    // them.
    build();
    connect(m_watch, &CredentialsWatch::changed, this, &TestFlightView::syncCredentials);
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &TestFlightModel::clear);
    connect(m_watch, &CredentialsWatch::loadDue, this, &TestFlightView::loadApps);
    // A new list and a new selection both end in syncApps(), which refills the picker and then
    // sets its index, so the two signals may come in either order.
    connect(m_model, &TestFlightModel::appsChanged, this, &TestFlightView::syncApps);
    connect(m_model, &TestFlightModel::selectedAppChanged, this, &TestFlightView::syncApps);
    connect(m_model, &TestFlightModel::statusChanged, this, &TestFlightView::syncStatus);
    connect(m_model, &TestFlightModel::loadingChanged, this, &TestFlightView::syncActivity);
    connect(m_model, &TestFlightModel::selectedGroupChanged, this, &TestFlightView::syncTestersCard);
    connect(m_model, &TestFlightModel::groupsChanged, this, &TestFlightView::syncTestersCard);
    connect(m_model, &TestFlightModel::testersChanged, this, &TestFlightView::syncTestersCard);
    connect(m_model, &TestFlightModel::buildsChanged, this, &TestFlightView::syncLists);
    connect(m_model, &TestFlightModel::groupsChanged, this, &TestFlightView::syncLists);
    // The signals report only later changes, so the first state is fetched by hand. Of the four
    // calls only syncApps() isn't already covered by syncCredentials().
    syncCredentials();
    syncApps();
    syncStatus();
    syncTestersCard();
}

TestFlightView::~TestFlightView() = default;

ASCCredentials TestFlightView::credentials() const { return m_credentials.credentials(); }

// Runs when the watch asks for a load. Results arrive through the model's signals, hence the empty
// callback.
void TestFlightView::loadApps() { QCoro::connect(m_model->loadApps(credentials()), this, [] {}); }

// Behind Refresh and the retry button: the same load with the flag set, so that a press asks for a
// new read.
void TestFlightView::reloadApps() { QCoro::connect(m_model->loadApps(credentials(), true), this, [] {}); }

void TestFlightView::build() {
    auto *column = TestFlightStyle::screenPage(this, 16, QStringLiteral("TestFlight"),
                                               QStringLiteral("Recent builds, beta groups, and tester management."),
                                               QStringLiteral("paperplane.circle.fill"));
    auto *content = column->parentWidget();
    column->addWidget(buildCredentialsCard());

    // Holds everything that needs an account, so syncCredentials() can swap the page for the
    // connect card with one flag. It has to exist before buildAppBar(), which uses it as parent.
    m_connected = new QWidget(content);
    auto *connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(16);
    connected->addWidget(buildAppBar());

    m_status = new SymbolLabel(QStringLiteral("info.circle.fill"), QString(), m_connected);
    m_status->setColor(ListingColors::orange(palette()));
    m_status->setOutcomeLine();
    // Lets the user select and copy the reason of a failure.
    m_status->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A failed load offers to try again beside its reason.
    m_statusCard = new GlassCard(20, m_connected);
    m_statusCard->contentLayout()->addLayout(RetryRow::make(m_status, m_statusCard, &m_retry));
    // m_retry is filled by RetryRow::make() above, so it can be connected only now.
    connect(m_retry, &QPushButton::clicked, this, &TestFlightView::reloadApps);
    connected->addWidget(m_statusCard);

    m_builds = new BuildsPanel(*m_model, m_connected);
    connect(m_builds, &BuildsPanel::promoteRequested, this, &TestFlightView::openPromoteSheet);
    m_buildsCard = card(20, m_builds, m_connected);
    connected->addWidget(m_buildsCard);

    m_groups = new BetaGroupsPanel(*m_model, m_connected);
    // The credentials are fetched when a group is picked, not when the panel is made, so a key
    // changed in between is used.
    connect(m_groups, &BetaGroupsPanel::groupPicked, this,
            [this](const QString &groupID) { QCoro::connect(m_model->selectGroup(groupID, credentials()), this, [] {}); });
    m_groupsCard = card(20, m_groups, m_connected);
    connected->addWidget(m_groupsCard);

    m_testers = new TestersPanel(*m_model, m_connected);
    connect(m_testers, &TestersPanel::addTesterRequested, this, &TestFlightView::openAddTesterSheet);
    connect(m_testers, &TestersPanel::removeRequested, this, &TestFlightView::confirmRemoval);
    connect(m_testers, &TestersPanel::retryRequested, this,
            [this] { QCoro::connect(m_model->loadTesters(credentials(), true), this, [] {}); });
    m_testersCard = card(20, m_testers, m_connected);
    connected->addWidget(m_testersCard);

    column->addWidget(m_connected);
    column->addStretch(1);
}

QWidget *TestFlightView::buildCredentialsCard() {
    m_credentialsCard = TestFlightStyle::connectCard(
        this, QStringLiteral("TestFlight data comes from your App Store Connect account."),
        [this] {
            // An empty std::function throws when called, and the constructor accepts one.
            if (m_openSettingsAction) m_openSettingsAction();
        },
        &m_openSettings);
    return m_credentialsCard;
}

QWidget *TestFlightView::buildAppBar() {
    auto *bar = new GlassCard(14, m_connected);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *label = new QLabel(QStringLiteral("App"), bar);
    row->addWidget(label);
    // At hundreds of apps a filterable list, not a drop-down as tall as the screen.
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), bar);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setMaximumWidth(320);
    m_appPicker->setMinimumContentsLength(16);
    // The width follows the 16 characters set above instead of the longest app name, so one long
    // name can't widen the bar.
    m_appPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(m_appPicker);
    // activated is sent only for a choice by the user. Setting the index from syncApps() therefore
    // never selects an app in the model again.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        const QString appID = m_appPicker->itemData(index).toString();
        // An entry without an ID gives an empty string and is ignored.
        if (!appID.isEmpty()) QCoro::connect(m_model->selectApp(appID, credentials()), this, [] {});
    });
    row->addWidget(m_appPicker, 1);
    row->addStretch(1);
    m_activity = new QProgressBar(bar);
    // An empty range makes the bar a busy indicator; it stays hidden until syncActivity() shows
    // it.
    m_activity->setRange(0, 0);
    m_activity->setTextVisible(false);
    m_activity->setFixedSize(60, 6);
    m_activity->setAccessibleName(QStringLiteral("Loading"));
    m_activity->hide();
    row->addWidget(m_activity);
    m_refresh = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), bar);
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, &TestFlightView::reloadApps);
    row->addWidget(m_refresh);
    bar->contentLayout()->setContentsMargins(14, 10, 14, 10);
    bar->contentLayout()->addLayout(row);
    return bar;
}

PromoteBuildSheet *TestFlightView::promoteSheet() const { return m_promoteSheet; }
AddTesterSheet *TestFlightView::addTesterSheet() const { return m_addTesterSheet; }
// This and the queries below read a widget's own flag, so they work before the page is on screen,
// but they don't take a hidden parent such as m_connected into account.
bool TestFlightView::showsCredentialsCard() const { return !m_credentialsCard->isHidden(); }
bool TestFlightView::showsActivity() const { return !m_activity->isHidden(); }
bool TestFlightView::showsTestersCard() const { return !m_testersCard->isHidden(); }
bool TestFlightView::showsBuildsCard() const { return !m_buildsCard->isHidden(); }
bool TestFlightView::showsGroupsCard() const { return !m_groupsCard->isHidden(); }
QString TestFlightView::statusText() const { return m_statusCard->isHidden() ? QString() : m_status->text(); }

void TestFlightView::syncCredentials() {
    // Saved credentials whose key the keyring hasn't handed over yet are loading, not missing.
    const bool missing = m_watch->state() == CredentialsWatch::State::missing;
    m_credentialsCard->setHidden(!missing);
    m_connected->setHidden(missing);
    m_refresh->setEnabled(m_watch->isReady());
    // These four also depend on the watch, not on the model alone, so a change of credentials has
    // to run them although the model sent no signal.
    syncLists();
    syncTestersCard();
    syncActivity();
    syncStatus();
}

// Two sources share the indicator: a load of the model and the wait for the keyring.
void TestFlightView::syncActivity() { m_activity->setVisible(m_model->isLoading() || m_watch->isReading()); }

void TestFlightView::syncApps() {
    // Clearing and refilling changes the current index several times; blocked signals keep those
    // steps from reaching listeners of the picker.
    const QSignalBlocker blocker(m_appPicker);
    m_appPicker->clear();
    for (const auto &app : m_model->apps()) {
        m_appPicker->addItem(app.name, app.id);
        // The entry just added is the last one: after the third app, count() is 3 and the tooltip
        // goes to index 2.
        m_appPicker->setItemData(m_appPicker->count() - 1, app.bundleId, Qt::ToolTipRole);
    }
    // Looked up by ID, because positions may shift with a new list. Without a selection the index
    // is -1, which leaves the picker with no current entry.
    const auto selected = m_model->selectedAppID();
    // An app that is no longer listed matches no option.
    m_appPicker->setCurrentIndex(selected ? m_appPicker->findData(*selected) : -1);
}

void TestFlightView::syncStatus() {
    using State = CredentialsWatch::State;
    // The keyring comes first: while it is being read or can't be read, its text covers whatever
    // the model has to say.
    const auto status = m_watch->isReading()                    ? std::optional(CredentialsWatch::readingText())
                        : m_watch->state() == State::unreadable ? std::optional(m_watch->keyringError())
                                                                : m_model->status();
    // A new line is brought into view: it may tell the outcome of a write sent from a sheet, a screen below.
    // Not the end of a watch, which no press asked for just now: the page stays where the user has it.
    const bool news = isVisible() && status && !m_model->statusFromWatch() && (m_statusCard->isHidden() || *status != m_status->text());
    // A new line after the tester's action has ended belongs to something else, so the card goes
    // back above the builds. This must happen before placeStatusCard() reads the value.
    if (news && m_testersLine == TestersLine::ended) m_testersLine = TestersLine::none;
    placeStatusCard();
    // The old flag and text were needed to tell whether the line is new, so they are overwritten
    // only from here on.
    m_statusCard->setHidden(!status);
    m_status->setText(status.value_or(QString()));
    m_retry->setVisible(m_watch->isReady() && m_model->loadFailed());
    // Comes last, when the card has its place, its text and its visibility; before that there
    // would be nothing to scroll to.
    if (news) OutcomeLine::reveal(m_statusCard, m_status->textLabel(), this);
}

// The status card stands above the builds card; a tester's removal or invitation
// says how it went above the testers card instead, so the page stays where the user was.
void TestFlightView::placeStatusCard() {
    auto *column = qobject_cast<QVBoxLayout *>(m_connected->layout());
    const int at = column->indexOf(m_statusCard);
    const int wanted = m_testersLine == TestersLine::none ? column->indexOf(m_buildsCard) : column->indexOf(m_testersCard);
    // Already directly above the wanted card, so nothing moves. With app bar 0, status 1, builds
    // 2, groups 3, testers 4, a wanted index of 2 returns here, while 4 goes on to move the card.
    if (at + 1 == wanted) return;
    column->removeWidget(m_statusCard);
    // The index is asked for again because the removal shifted it: in that example the testers
    // card is now at 3, and inserting at 3 puts the status card right before it.
    column->insertWidget(column->indexOf(m_testersLine == TestersLine::none ? m_buildsCard : m_testersCard), m_statusCard);
}

// No list of an account not read yet, nor one whose load failed or is still under
// way: an empty list shows only once it was read ("No builds uploaded" is a fact).
void TestFlightView::syncLists() {
    // Builds and groups are judged separately, so a failed read of one doesn't hide the other.
    m_buildsCard->setHidden(!m_watch->isReady() || !m_model->buildsLoaded());
    m_groupsCard->setHidden(!m_watch->isReady() || !m_model->groupsLoaded());
}

// The chosen group's card shows its testers once read, and says so while they
// load or when they couldn't be read.
void TestFlightView::syncTestersCard() {
    // One of the three is enough. If none holds, nothing is known about the testers yet, and the
    // card stays away instead of looking like an empty group.
    const bool known = m_model->testersLoaded() || m_model->testersLoading() || m_model->testersFailure();
    m_testersCard->setHidden(!m_model->selectedGroup() || !m_watch->isReady() || !known);
}

void TestFlightView::openPromoteSheet(const TestFlightModel::ASCBuild &build) {
    // One sheet at a time. The sheet deletes itself on closing, and the next can open only when
    // this member reads null again.
    if (m_promoteSheet) return;
    // The sheet gets the credentials of this moment and keeps them while it is open.
    m_promoteSheet = new PromoteBuildSheet(*m_model, build, credentials(), this);
    m_promoteSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_promoteSheet->open();
}

void TestFlightView::openAddTesterSheet() {
    if (m_addTesterSheet) return;
    m_addTesterSheet = new AddTesterSheet(*m_model, credentials(), this);
    m_addTesterSheet->setAttribute(Qt::WA_DeleteOnClose);
    // Said before the sheet closes on it (answered, or read back made): above the testers card.
    m_testersLine = TestersLine::running;
    connect(m_addTesterSheet, &QDialog::finished, this, [this] {
        // Ended, not none: the outcome stays above the testers card after the sheet closes, until
        // syncStatus() meets the next new line and moves the card back.
        if (m_testersLine == TestersLine::running) m_testersLine = TestersLine::ended;
    });
    m_addTesterSheet->open();
}

void TestFlightView::confirmRemoval(const TestFlightModel::ASCBetaTester &tester) {
    const auto group = m_model->selectedGroup();
    // Without a group there is nothing to remove from. The other two checks prevent a second
    // question while one is open and a second removal of a tester whose removal is still running.
    if (!group || m_removeConfirmation || m_model->isRemoving(tester.id)) return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove tester"),
                                QStringLiteral("Remove %1 from \u201C%2\u201D?").arg(TestFlightTexts::testerEmail(tester), group->name),
                                QMessageBox::NoButton, this);
    // The address and the group's name are outside text; as plain text, characters such as "<"
    // appear as written.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("They can no longer install this group's builds. Their other groups and invitations stay."));
    QuestionBox::fit(box);
    auto *remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Enter on the open question cancels, so a removal takes a deliberate press of the other
    // button.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The tester is captured by copy: open() returns at once, and the reference passed in need not
    // live until the answer.
    connect(box, &QMessageBox::finished, this, [this, box, remove, tester] {
        // Cancel and Escape both end here, and nothing has been changed by then.
        if (box->clickedButton() != remove) return;
        OutcomeLine::expect(this);   // the focus waits on the screen for the line, off the sidebar
        // Set before the removal starts, because the model may report a status before the task is
        // done, and that line belongs above the testers card.
        m_testersLine = TestersLine::running;
        // The credentials are read after the confirmation, so the removal uses those valid at that
        // time and not those from when the question opened.
        QCoro::connect(m_model->removeTester(tester, credentials()), this, [this] {
            if (m_testersLine == TestersLine::running) m_testersLine = TestersLine::ended;
        });
    });
    m_removeConfirmation = box;
    box->open();
}

/*
 * Builds the pre-flight screen's four cards once and then keeps them in step with two models. The
 * check model supplies the checks, verdict and last run, while the publish model supplies apps,
 * versions and the submission's state. A third object watches the credentials and says when to
 * load or drop the Publish card's data. Their changed signals all lead to sync(), which reads the
 * state afresh and writes it into the widgets, so the click handlers call a model and leave the
 * display to that path. Submitting goes from confirmPublish() through a read of the open
 * submission to askToPublish(), and publishes after the user's yes.
 */
#include "launch/views/PreFlightView.h"
#include "ui/views/QuestionBox.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/RelativeDate.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/RetryRow.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The symbol and colour that stand for one severity, kept together so a check row can't pair the
// symbol of one with the colour of another.
struct SeverityLook {
    QString symbol;
    QColor color;
};

// Each severity has a symbol of its own. syncChecks() relies on that: it compares symbols to
// notice a changed severity, so two severities sharing one would leave a row in its old colour.
SeverityLook severityLook(CheckSeverity severity, const QPalette &palette) {
    switch (severity) {
    case CheckSeverity::pass: return {QStringLiteral("checkmark.seal.fill"), ListingColors::green(palette)};
    case CheckSeverity::warn: return {QStringLiteral("exclamationmark.triangle.fill"), ListingColors::orange(palette)};
    case CheckSeverity::fail: return {QStringLiteral("xmark.octagon.fill"), ListingColors::red(palette)};
    case CheckSeverity::info: break;
    }
    // Info leaves the switch by its break and lands here, so a value outside the four cases would
    // get this neutral look too.
    return {QStringLiteral("info.circle.fill"), TextStyle::secondary(palette)};
}

// A rule across the card: the usual sunken line, or a plain line of the text
// colour at the given opacity between rows.
QFrame *divider(QWidget *parent, std::optional<qreal> opacity = std::nullopt) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(opacity ? QFrame::Plain : QFrame::Sunken);
    // A plain frame is drawn in its WindowText colour, so thinning that colour's alpha thins the
    // line. With 0.3, as between the check rows, the line keeps the text colour at less than full
    // strength. A sunken line keeps its palette.
    if (opacity) {
        QPalette faint = line->palette();
        faint.setColor(QPalette::WindowText, ListingColors::withAlpha(faint.color(QPalette::WindowText), *opacity));
        line->setPalette(faint);
    }
    return line;
}

// A wrapping text from outside (an error body may hold one endless word) takes
// the width the card gives it instead of widening the card past the window.
void keepWithinWidth(SymbolLabel *label) {
    // Ignored drops the label's own width hint, so a long word no longer sets a minimum for the
    // card. The policy is a new one and replaces the label's, so height-for-width has to be
    // switched on again, or wrapped lines would not get the height they need.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->textLabel()->setSizePolicy(policy);
}

// Takes the font by value, so the caller's font keeps its weight.
QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// The prominent look, dimmed while the button is disabled so a shut gate reads as shut.
void makeProminentDimmable(QPushButton *button) {
    // The prominent look goes on first, because the palette read next is the one it leaves behind.
    // Only the Disabled group is changed after that, so the enabled button keeps its prominent
    // colours.
    makeProminent(button);
    QPalette palette = button->palette();
    // A factor of 108 divides the brightness by 1.08: a window colour of value 240 gives a face of
    // about 222, just dark enough to stand out from the page.
    palette.setColor(QPalette::Disabled, QPalette::Button, palette.color(QPalette::Active, QPalette::Window).darker(108));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TextStyle::secondary(palette));
    button->setPalette(palette);
    // The white symbol would vanish on the dimmed face: draw it in the dimmed text colour there.
    const QString symbol = button->property("symbol").toString();
    // A button without a "symbol" property gives an empty string here. It keeps the icon it has
    // and gets only the dimmed palette.
    if (symbol.isEmpty()) return;
    const QIcon normal = button->icon();
    const QIcon dimmed = SymbolIcon::icon(symbol, TextStyle::secondary(palette));
    QIcon icon;
    // Given only a normal pixmap, QIcon would make the disabled one itself by greying it. Both
    // modes are therefore supplied, at several sizes, so that Qt has a close match for the icon
    // size and the screen's scale.
    for (const int size : {16, 24, 32, 48}) {
        icon.addPixmap(normal.pixmap(size, size), QIcon::Normal);
        icon.addPixmap(dimmed.pixmap(size, size), QIcon::Disabled);
    }
    button->setIcon(icon);
}

// Repeats the pass, warn and fail symbols of severityLook(). sync() takes the verdict's symbol
// from here and its colour from there, so a symbol changed in one place needs the same change in
// the other.
QString verdictSymbolOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::ready: return QStringLiteral("checkmark.seal.fill");
    case Verdict::shipWithWarnings: return QStringLiteral("exclamationmark.triangle.fill");
    case Verdict::notReady: break;
    }
    return QStringLiteral("xmark.octagon.fill");
}

// One check: its symbol, its title over its detail, and a fix button when it offers one.
QWidget *checkRow(const PreFlightCheck &check, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    const auto look = severityLook(check.severity, parent->palette());
    // The symbol's box is as high as one line of the title2 font, whatever the severity, so the
    // titles of all rows start at the same distance from the edge.
    auto *icon = TestFlightStyle::symbolBox(look.symbol, look.color, QFontMetrics(TextStyle::title2()).height(), row);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(PlainLabel::make(check.title, weighted(TextStyle::callout(), QFont::DemiBold), row));
    auto *detail = PlainLabel::make(check.detail, TextStyle::caption(), row);
    detail->setWordWrap(true);
    TextStyle::makeSecondary(detail);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    // Both parts are needed, as the label is dereferenced for the button's text. A check with an
    // action but no label, or the reverse, gets no button.
    if (check.fixAction && check.fixLabel) {
        auto *fix = new QPushButton(*check.fixLabel, row);
        fix->setAutoDefault(false);
        // The connection keeps its own copy of the action, which matters because the check belongs
        // to a list that is gone once sync() returns. With the row as context, the connection ends
        // when syncChecks() deletes the row.
        QObject::connect(fix, &QPushButton::clicked, row, check.fixAction);
        layout->addWidget(fix, 0, Qt::AlignTop);
    }
    return row;
}

}

// Supplies the shared settings, credentials, keychain service and default service address. The
// store and clock are dereferenced straight away, so the environment must hold both.
PreFlightView::PreFlightView(const ScreenEnvironment &environment, QWidget *parent)
    : PreFlightView(*environment.store, Defaults::shared(), CredentialsStore::shared(), Keychain::appService(), ASCService::defaultBaseUrl(),
                    *environment.clock, parent) {}

// The order in the body matters: both models and the watch exist before the widgets and
// connections are made, and the widgets exist before anything can call sync(). The service address
// is copied for the first model and moved into the second, so it must not be used after that.
PreFlightView::PreFlightView(ObjectStore &store, Defaults &defaults, CredentialsStore &credentials, QString keychainService,
                             QUrl serviceUrl, const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_credentials(credentials),
      m_model(new PreFlightModel(store, defaults, credentials, std::move(keychainService), serviceUrl, clock, this)) {
    // The publish model gets a function instead of a number, so it sees the failure count of the
    // moment it asks and not the one from construction. The function holds the check model's
    // pointer, and both models are children of this view.
    m_publish = new PreFlightPublishModel(
        credentials, [model = m_model] { return model->counts().failures; }, std::move(serviceUrl), clock, this);
    setObjectName(QStringLiteral("preFlightView"));
    // The Publish card loads each time the screen comes into view, once the credentials are read.
    m_watch = new CredentialsWatch(credentials, this, CredentialsWatch::Loads::everyShow);
    build();
    connect(m_model, &PreFlightModel::changed, this, &PreFlightView::sync);
    connect(m_publish, &PreFlightPublishModel::changed, this, &PreFlightView::sync);
    connect(m_watch, &CredentialsWatch::changed, this, &PreFlightView::sync);
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] {
        // The question names a version of the old account.
        if (m_confirmation) m_confirmation->close();
        // Closing the box is not a click on its submit button, so the handler in askToPublish()
        // returns without publishing. Only then is the data loaded for the old account dropped.
        m_publish->clear();
    });
    connect(m_watch, &CredentialsWatch::loadDue, this, &PreFlightView::loadPublish);
    // build() leaves the verdict, status and picker entries empty and nothing hidden, so this
    // first pass is what gives the screen a valid state before any signal arrives.
    sync();
}

// The cards are children of the page's content widget, which is reached through the column, and
// not of this view. The stretch at the end takes the spare height, so the cards stay at the top at
// their natural size.
void PreFlightView::build() {
    auto *column = TestFlightStyle::screenPage(this, 16, QStringLiteral("Pre-Flight Check"),
                                               QStringLiteral("One-click validation across icons, screenshots, metadata, credentials, and Sparkle."),
                                               QStringLiteral("airplane.circle.fill"));
    auto *content = column->parentWidget();
    column->addWidget(buildVerdictCard(content));
    column->addWidget(buildActionsCard(content));
    column->addWidget(buildChecksCard(content));
    column->addWidget(buildPublishCard(content));
    column->addStretch(1);
}

GlassCard *PreFlightView::buildVerdictCard(QWidget *parent) {
    auto *card = new GlassCard(16, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_verdictIcon = new QLabel(card);
    // Leaves 2 pixels on each side of the 36 pixel symbol that sync() draws. The fixed size keeps
    // the title from moving when the verdict changes.
    m_verdictIcon->setFixedSize(40, 40);
    m_verdictIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_verdictIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_verdictTitle = PlainLabel::make(QString(), weighted(TextStyle::title2(), QFont::Bold), card);
    texts->addWidget(m_verdictTitle);
    m_counts = PlainLabel::make(QString(), TextStyle::callout(), card);
    TextStyle::makeSecondary(m_counts);
    texts->addWidget(m_counts);
    row->addLayout(texts);
    row->addStretch(1);
    m_ran = PlainLabel::make(QString(), TextStyle::caption(), card);
    TextStyle::makeSecondary(m_ran);
    row->addWidget(m_ran);
    card->contentLayout()->addLayout(row);
    return card;
}

GlassCard *PreFlightView::buildActionsCard(QWidget *parent) {
    auto *card = new GlassCard(14, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_run = symbolButton(QStringLiteral("airplane.departure"), QStringLiteral("Run pre-flight check"), card);
    makeProminentDimmable(m_run);
    // The callback is empty because the outcome comes back through the model's changed signal and
    // sync(). The view is passed as context, which ties the callback to its lifetime.
    connect(m_run, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->runPreflight(), this, [] {}); });
    row->addWidget(m_run);
    m_test = symbolButton(QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Test ASC only"), card);
    connect(m_test, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->testASC(), this, [] {}); });
    row->addWidget(m_test);
    auto *caption = PlainLabel::make(QStringLiteral("Validates everything Tolvaren knows about. No network calls except optional ASC test."),
                                     TextStyle::caption(), card);
    TextStyle::makeSecondary(caption);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(caption, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

GlassCard *PreFlightView::buildChecksCard(QWidget *parent) {
    auto *card = new GlassCard(20, parent);
    card->contentLayout()->setSpacing(10);
    auto *title = new SymbolLabel(QStringLiteral("list.bullet.clipboard"), QStringLiteral("Checks"), card);
    title->setTextFont(TextStyle::headline());
    card->contentLayout()->addWidget(title);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    // syncChecks() finds the parent for its rows through this layout's parentWidget(), which is
    // null until the layout sits inside the card's.
    card->contentLayout()->addLayout(m_rows);
    return card;
}

GlassCard *PreFlightView::buildPublishCard(QWidget *parent) {
    auto *card = new GlassCard(20, parent);
    auto *layout = card->contentLayout();
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new SymbolLabel(QStringLiteral("paperplane.fill"), QStringLiteral("Publish"), card);
    title->setTextFont(TextStyle::headline());
    header->addWidget(title);
    header->addStretch(1);
    QFont caption2 = TextStyle::caption();
    // A tenth smaller than the caption: 10 points become 9.
    caption2.setPointSizeF(caption2.pointSizeF() * 0.9);
    auto *path = PlainLabel::make(QStringLiteral("Pre-flight \u2192 submission"), caption2, card);
    TextStyle::makeSecondary(path);
    header->addWidget(path);
    layout->addLayout(header);

    m_credentialsHint = new SymbolLabel(QStringLiteral("key.slash"), PreFlightPublishModel::credentialsHint(), card);
    m_credentialsHint->setTextFont(TextStyle::callout());
    m_credentialsHint->setColor(ListingColors::orange(palette()));
    m_credentialsHint->setWordWrap(true);
    layout->addWidget(m_credentialsHint);

    m_loadingApps = new QWidget(card);
    auto *loadingRow = new QHBoxLayout(m_loadingApps);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    m_loadingText = PlainLabel::make(QStringLiteral("Loading apps\u2026"), TextStyle::callout(), m_loadingApps);
    TextStyle::makeSecondary(m_loadingText);
    loadingRow->addWidget(m_loadingText);
    auto *spinner = new QProgressBar(m_loadingApps);
    // A range from 0 to 0 turns the bar into Qt's busy indicator, which moves without showing a
    // value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    m_spinner = spinner;
    loadingRow->addWidget(spinner);
    loadingRow->addStretch(1);
    layout->addWidget(m_loadingApps);

    // A failed app load says why and offers another try.
    m_appsFailed = new QWidget(card);
    auto *failedRow = new QHBoxLayout(m_appsFailed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    failedRow->setSpacing(10);
    m_appsError = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), m_appsFailed);
    m_appsError->setTextFont(TextStyle::callout());
    m_appsError->setColor(ListingColors::red(palette()));
    m_appsError->setOutcomeLine();
    keepWithinWidth(m_appsError);
    failedRow->addWidget(m_appsError, 1);
    m_retry = RetryRow::button(m_appsFailed);
    connect(m_retry, &QPushButton::clicked, this, &PreFlightView::retry);
    failedRow->addWidget(m_retry, 0, Qt::AlignTop);
    layout->addWidget(m_appsFailed);

    m_choosing = new QWidget(card);
    auto *choosing = new QVBoxLayout(m_choosing);
    choosing->setContentsMargins(0, 0, 0, 0);
    choosing->setSpacing(10);
    // Takes the member pointer by reference and fills it in, so one lambda makes both pickers. The
    // fixed label width lines the two up under each other.
    const auto pickerRow = [&](const QString &name, QComboBox *&picker) {
        auto *row = new QHBoxLayout;
        auto *label = PlainLabel::make(name, TextStyle::body(), m_choosing);
        label->setFixedWidth(70);
        row->addWidget(label);
        picker = new ElidingComboBox(m_choosing);
        picker->setAccessibleName(name);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setMaximumWidth(420);
        row->addWidget(picker);
        row->addStretch(1);
        choosing->addLayout(row);
    };
    pickerRow(QStringLiteral("App"), m_appPicker);
    pickerRow(QStringLiteral("Version"), m_versionPicker);
    // activated is sent for the user's own choice and not when syncPickers() sets the index, so
    // refreshing the display can't choose an app. The leading "Select…" entry carries an empty
    // string, so picking it passes an empty id to the model. The version picker works the same
    // way.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) { m_publish->chooseApp(m_appPicker->itemData(index).toString()); });
    connect(m_versionPicker, &QComboBox::activated, this,
            [this](int index) { m_publish->chooseVersion(m_versionPicker->itemData(index).toString()); });
    // Sits inside the choosing block, so it is on screen only while the pickers are, whatever
    // sync() sets for the label itself.
    m_stateWarning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), m_choosing);
    m_stateWarning->setTextFont(TextStyle::caption());
    m_stateWarning->setColor(ListingColors::orange(palette()));
    m_stateWarning->setOutcomeLine();
    keepWithinWidth(m_stateWarning);
    choosing->addWidget(m_stateWarning);
    layout->addWidget(m_choosing);

    layout->addWidget(divider(card));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_submit = symbolButton(QStringLiteral("paperplane.fill"), QStringLiteral("Submit for review"), card);
    makeProminentDimmable(m_submit);
    connect(m_submit, &QPushButton::clicked, this, &PreFlightView::confirmPublish);
    actions->addWidget(m_submit);
    m_validatorMessage = new SymbolLabel(QString(), QString(), card);
    m_validatorMessage->setTextFont(TextStyle::caption());
    m_validatorMessage->setOutcomeLine();
    keepWithinWidth(m_validatorMessage);
    actions->addWidget(m_validatorMessage, 1);
    layout->addLayout(actions);

    m_status = new SymbolLabel(QStringLiteral("info.circle"), QString(), card);
    m_status->setTextFont(TextStyle::callout());
    m_status->setColor(TextStyle::secondary(palette()));
    m_status->setOutcomeLine();
    keepWithinWidth(m_status);
    layout->addWidget(m_status);
    return card;
}

void PreFlightView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    // The first show skips the refresh and sets the flag; the second and later ones read the
    // keyring again, so a key changed while another screen was open is noticed. Qt also sends a
    // show event when a minimised window comes back.
    if (m_shownBefore) m_model->refreshKeyring();   // the model read it when it was made
    m_shownBefore = true;
}

// Reached from the watch when a load is due and from retry(). The result, good or bad, is shown by
// sync() from what the publish model then holds.
void PreFlightView::loadPublish() { QCoro::connect(m_publish->loadPublish(), this, [] {}); }

// A keyring that failed to give the key is asked again; a failed app list is loaded again.
void PreFlightView::retry() {
    // One row and one button serve both failures, so the choice here follows the same state that
    // sync() uses to pick the error text. Loading apps would not help while the key itself can't
    // be read.
    if (m_watch->state() == CredentialsWatch::State::unreadable) m_credentials.retryIfReadFailed();
    else loadPublish();
}

// Runs on a change from either model or the watch, so it may run often and with nothing new to
// show. It works from one copy of the checks, which keeps the verdict, the counts, the rows and
// the validator's message in agreement with each other.
void PreFlightView::sync() {
    const auto checks = m_model->checks();
    const auto counts = PreFlight::severityCounts(checks);
    const auto verdict = PreFlight::verdict(counts);
    // Turns the verdict into the matching severity to borrow its colour. Anything other than ready
    // or ship-with-warnings counts as a failure, as it does in verdictSymbolOf().
    const auto verdictLook = severityLook(verdict == Verdict::ready              ? CheckSeverity::pass
                                          : verdict == Verdict::shipWithWarnings ? CheckSeverity::warn
                                                                                 : CheckSeverity::fail,
                                          palette());
    m_verdictSymbol = verdictSymbolOf(verdict);
    m_verdictIcon->setPixmap(SymbolIcon::icon(m_verdictSymbol, verdictLook.color).pixmap(36, 36));
    m_verdictTitle->setText(PreFlight::verdictTitle(verdict));
    m_counts->setText(PreFlight::countsLine(counts));
    const auto lastRun = m_model->lastRun();
    m_ran->setText(lastRun ? QStringLiteral("Ran ") + RelativeDate::phrase(*lastRun, m_model->clock().now()) : QString());
    m_ran->setHidden(!lastRun);

    // Shut while a run is going, so a second click can't start another on top of it. The test
    // button below is held back in the same way by its own flag.
    m_run->setEnabled(!m_model->isRunning());
    m_run->setText(m_model->isRunning() ? QStringLiteral("Running checks\u2026") : QStringLiteral("Run pre-flight check"));
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    const bool complete = state == State::ready;
    m_test->setVisible(complete);
    m_test->setEnabled(!m_model->isTesting());
    m_test->setText(m_model->isTesting() ? QStringLiteral("Testing\u2026") : QStringLiteral("Test ASC only"));
    syncChecks(checks);

    // The Publish card. While the keyring hasn't handed over the key the apps are loading, not missing.
    m_credentialsHint->setVisible(state == State::missing);
    // An unreadable keyring comes before any app error, as no app can be loaded without the key.
    // The row shows in the ready and unreadable states only, so an old app error stays out of
    // sight while credentials are missing or still being read.
    const auto appsError = state == State::unreadable ? std::optional(m_watch->keyringError()) : m_publish->appsError();
    m_appsFailed->setVisible((complete || state == State::unreadable) && appsError);
    m_appsError->setText(appsError.value_or(QString()));
    const bool reading = state == State::reading;
    // One row carries three messages: reading the keyring, loading, and no apps. With credentials
    // ready, an empty list and no error, it says "No apps" once a load has finished and none is
    // running; during a reload of that empty list it goes back to "Loading apps…".
    m_loadingApps->setVisible(reading || (complete && m_publish->apps().isEmpty() && !appsError));
    m_loadingText->setText(reading                                                                   ? CredentialsWatch::readingText()
                           : complete && m_publish->appsLoaded() && !m_publish->isLoadingApps() ? QStringLiteral("No apps in App Store Connect yet.")
                                                                                                : QStringLiteral("Loading apps\u2026"));
    // The bar lies inside the loading row, so it needs that row to be visible as well. With "No
    // apps" showing and nothing loading, the text stands alone.
    m_spinner->setVisible(reading || m_publish->isLoading());
    m_choosing->setVisible(complete && !m_publish->apps().isEmpty());
    syncPickers();
    const auto version = m_publish->selectedVersion();
    // Without a chosen version there is no state to name, so the warning needs both a version and
    // a state that can't be submitted.
    const bool stateBlocks = version && !m_publish->isSubmittable();
    m_stateWarning->setVisible(stateBlocks);
    if (stateBlocks)
        m_stateWarning->setText(QStringLiteral("Version state (") + TestFlightTexts::titleCase(version->state) +
                                QStringLiteral(") isn't submittable. Pick a draft version."));
    // Pressed, it keeps the focus while the submission runs: Qt would hand it on, past the page's end to the sidebar.
    ScreenColumn::setEnabledKeepingPlace(m_submit, m_publish->canSubmit());
    // A press that only reads (and may ask) says so; once the submission goes, it is publishing.
    m_submit->setText(m_publish->isReadingFirst() ? UnansweredWrite::readingLabel()
                      : m_publish->isPublishing() ? QStringLiteral("Publishing\u2026")
                                                  : QStringLiteral("Submit for review"));
    // "Submit anyway?" asks about a submission still to make: once the version
    // is sent (or past the states a submission starts from) it goes, while
    // the failures that keep Submit off are named whatever the version.
    auto message = PreFlight::validatorMessage(counts);
    if (message && message->severity != CheckSeverity::fail &&
        (m_publish->isPublishing() || m_publish->awaitsStateChange() || (version && !m_publish->isSubmittable())))
        message.reset();
    m_validatorMessage->setVisible(bool(message));
    if (message) {
        const bool failure = message->severity == CheckSeverity::fail;
        m_validatorMessage->setSymbol(failure ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill"));
        m_validatorMessage->setColor(failure ? ListingColors::red(palette()) : ListingColors::orange(palette()));
        m_validatorMessage->setText(message->text);
    }
    const auto status = m_publish->status();
    // Has to be worked out before the next two lines overwrite the label it compares with. A line
    // that was hidden or reads differently is news; the same text on a later sync() is not, so the
    // page doesn't move again. Nothing is revealed while the screen is out of view.
    const bool news = isVisible() && status && (m_status->isHidden() || *status != m_status->text());
    m_status->setVisible(bool(status));
    m_status->setText(status.value_or(QString()));
    if (news) OutcomeLine::reveal(m_status, m_status->textLabel(), this);
}

// Rebuilds the rows only when a symbol, title or detail differs. sync() also runs for changes that
// have nothing to do with the checks, such as a picked app, and building anew each time would take
// the focus from a fix button.
void PreFlightView::syncChecks(const QList<PreFlightCheck> &checks) {
    QList<RowTexts> texts;
    for (const auto &check : checks) texts.append({severityLook(check.severity, palette()).symbol, check.title, check.detail});
    const auto same = [](const QList<RowTexts> &a, const QList<RowTexts> &b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].symbol != b[i].symbol || a[i].title != b[i].title || a[i].detail != b[i].detail) return false;
        return true;
    };
    // An empty widget list means no rows have been built. With no checks at all the code runs on
    // from here, but it deletes and adds nothing.
    if (!m_rowWidgets.isEmpty() && same(texts, m_rowTexts)) return;
    // The list holds the dividers as well as the rows, so both go. Deleting a widget also takes it
    // out of its layout, which leaves m_rows empty for the new ones.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    auto *parent = m_rows->parentWidget();
    for (qsizetype i = 0; i < checks.size(); ++i) {
        auto *row = checkRow(checks[i], parent);
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
        // Lines go between rows and not after the last: three checks give five widgets, and one
        // check gives one.
        if (i + 1 < checks.size()) {
            auto *line = divider(parent, 0.3);
            m_rows->addWidget(line);
            m_rowWidgets.append(line);
        }
    }
    m_rowTexts = std::move(texts);
}

// The pickers are refilled from the publish model, which owns the choice; the boxes only mirror
// it.
void PreFlightView::syncPickers() {
    const auto fill = [](QComboBox *picker, const QList<QPair<QString, QString>> &entries, const std::optional<QString> &chosen) {
        QSignalBlocker block(picker);
        // The extra one is the "Select…" entry, so two apps match a picker of three items and
        // entry i is compared with item i + 1. Entries that are unchanged stay in place, so a
        // sync() doesn't empty a list the user may have open.
        bool sameEntries = picker->count() == entries.size() + 1;
        for (qsizetype i = 0; sameEntries && i < entries.size(); ++i)
            sameEntries = picker->itemText(int(i) + 1) == entries[i].first && picker->itemData(int(i) + 1).toString() == entries[i].second;
        if (!sameEntries) {
            picker->clear();
            picker->addItem(QStringLiteral("Select\u2026"), QString());
            for (const auto &[text, value] : entries) picker->addItem(text, value);
        }
        // With nothing chosen, the search is for the empty value of "Select…". An id that is no
        // longer among the entries gives -1, which also falls back to that first item.
        const int index = picker->findData(chosen.value_or(QString()));
        picker->setCurrentIndex(index < 0 ? 0 : index);
    };
    QList<QPair<QString, QString>> apps;
    for (const auto &app : m_publish->apps()) apps.append({app.name, app.id});
    fill(m_appPicker, apps, m_publish->selectedAppID());
    QList<QPair<QString, QString>> versions;
    for (const auto &version : m_publish->versions())
        versions.append({QStringLiteral("v") + version.versionString + QStringLiteral(" \u00B7 ") + TestFlightTexts::titleCase(version.state), version.id});
    fill(m_versionPicker, versions, m_publish->selectedVersionID());
    m_versionPicker->setEnabled(!m_publish->versions().isEmpty());
}

void PreFlightView::confirmPublish() {
    // The pointer to the box clears itself once the box is deleted, so it doubles as the sign that
    // a question is open. Later presses do nothing until that question is answered.
    if (m_confirmation || !m_publish->canSubmit()) return;
    // What the open review submission holds is read first: the question names
    // what would go with the version, or the status says why it can't go.
    QCoro::connect(m_publish->prepareSubmission(), this, [this](bool ready) {
        if (ready) askToPublish();
    });
}

void PreFlightView::askToPublish() {
    // Checked again because the read before it takes time: meanwhile the choice may have changed,
    // a check may have failed, or another question may have opened.
    if (m_confirmation || !m_publish->canSubmit()) return;
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Submit for review"),
                                QStringLiteral("Submit this version for App Store review?"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    if (const auto message = m_publish->confirmationMessage()) {
        box->setInformativeText(*message);
        // The app's name comes from App Store Connect: shown as it is (plain text, a long one fitted), never as markup.
        QuestionBox::fit(box);
    }
    auto *submit = box->addButton(QStringLiteral("Submit for review"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return answers with Cancel, so submitting takes a deliberate choice of the other button.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Ends in every way the box can close, so the clicked button is compared with the submit
    // button itself. Cancel, Escape and a close from dropDue all return without publishing.
    connect(box, &QMessageBox::finished, this, [this, box, submit] {
        if (box->clickedButton() != submit) return;
        OutcomeLine::expect(this);   // the focus waits on the screen for the line, off the sidebar
        QCoro::connect(m_publish->publish(), this, [] {});
    });
    // Stored before the box opens, so the guards above and the watch's dropDue handler can find
    // it. open() returns at once instead of waiting for the answer, which is why the publishing is
    // started from the finished handler.
    m_confirmation = box;
    box->open();
}

// The readers from here on take their answers from the widgets, so they report what sync() last
// wrote. They ask isHidden(), which looks at a widget's own flag, and so they also work while the
// window isn't shown; isVisible() would then be false for every one.
QString PreFlightView::verdictTitle() const { return m_verdictTitle->text(); }
QString PreFlightView::verdictSymbol() const { return m_verdictSymbol; }
QString PreFlightView::countsText() const { return m_counts->text(); }
QString PreFlightView::ranText() const { return m_ran->isHidden() ? QString() : m_ran->text(); }
bool PreFlightView::showsCredentialsHint() const { return !m_credentialsHint->isHidden(); }
// The row's visibility is not enough, as it also carries the keyring and "No apps" messages. The
// text must stay the same as the one sync() sets.
bool PreFlightView::showsLoadingApps() const { return !m_loadingApps->isHidden() && m_loadingText->text() == QStringLiteral("Loading apps\u2026"); }
QString PreFlightView::appsError() const { return m_appsFailed->isHidden() ? QString() : m_appsError->text(); }
QString PreFlightView::stateWarning() const { return m_stateWarning->isHidden() ? QString() : m_stateWarning->text(); }
QString PreFlightView::validatorMessage() const { return m_validatorMessage->isHidden() ? QString() : m_validatorMessage->text(); }
QString PreFlightView::publishStatus() const { return m_status->isHidden() ? QString() : m_status->text(); }

/*
 * Shows the review state of each app's versions as a column of cards, with status, connect and
 * loading cards above them and a guide to the states below. build() makes the fixed widgets once;
 * sync() then sets their texts and visibility from the credentials watch and the submissions model
 * whenever either reports a change. Cards are made as a whole by appCard() and never edited:
 * rebuildCards() replaces all of them for a new app list, replaceCard() one app's card when its
 * versions change. Three lists, of apps, widgets and texts, share one index and have to change
 * together.
 */
#include "launch/views/SubmissionsView.h"

#include "platform/StoreWords.h"

#include "connect/RateLimitWaits.h"
#include "launch/TestFlightTexts.h"
#include "launch/VersionStates.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "platform/RelativeDate.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/FlowLayout.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/RetryRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// A state as a coloured capsule.
CapsuleLabel *stateBadge(const QString &state, QWidget *parent) {
    const auto info = StateInfo::lookup(state);
    auto *badge = TestFlightStyle::pill(info.label, TestFlightStyle::color(info.tint, parent->palette()), 0.18, TextStyle::caption(), parent);
    badge->setPadding(10, 4);
    return badge;
}

// One row of the status guide: a dot of the state's colour and its label.
class LegendChip final : public QWidget {
public:
    LegendChip(const StateInfo &info, QWidget *parent) : QWidget(parent), m_info(info) {
        // The chip never stretches or shrinks: its size is exactly what sizeHint() computes, which
        // paintEvent() relies on for its fixed offsets.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(info.state);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(TextStyle::caption());
        // Left margin 8, dot 8, gap 6, text, right margin 8: a label 40 wide gives a chip 70 wide.
        // paintEvent() starts the text at 22, the sum of the first three, so these numbers must
        // change together.
        return {8 + 8 + 6 + metrics.horizontalAdvance(m_info.label) + 8, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // Half a pixel inwards on each side keeps the smoothed edge inside the widget; the radius
        // of half the height makes the ends round.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        const QColor window = palette().color(QPalette::Window);
        // The fill is derived from the window colour, lighter on a dark theme and darker on a
        // light one, so the chip stands out on both.
        painter.fillPath(capsule, window.lightnessF() < 0.5 ? window.lighter(130) : window.darker(106));
        painter.setPen(Qt::NoPen);
        painter.setBrush(TestFlightStyle::color(m_info.tint, palette()));
        // The dot is centred by height: in a chip 24 high its top is at 24 / 2 - 4 = 8, which
        // leaves 8 below it.
        painter.drawEllipse(QRectF(8, height() / 2.0 - 4, 8, 8));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(TextStyle::caption());
        painter.drawText(QRect(22, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, m_info.label);
    }

private:
    StateInfo m_info;
};

QLabel *secondaryCaption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::caption());
    TextStyle::makeSecondary(label);
    return label;
}

// A caption of outside text (a bundle ID, a date with a version): cut with "…" in a narrow card.
QLabel *elidingCaption(const QString &text, QWidget *parent) {
    auto *label = PlainLabel::eliding(text, TextStyle::caption(), parent);
    TextStyle::makeSecondary(label);
    return label;
}

}

QString SubmissionsView::platformIcon(const QString &platform) {
    // Upper case first, so "ios" and "IOS" match alike. The other platforms are accepted with and
    // without the underscore, and an unknown name falls through to the generic symbol.
    const QString name = platform.toUpper();
    if (name == QStringLiteral("IOS")) return QStringLiteral("iphone");
    if (name == QStringLiteral("MAC_OS") || name == QStringLiteral("MACOS")) return QStringLiteral("laptopcomputer");
    if (name == QStringLiteral("TV_OS") || name == QStringLiteral("TVOS")) return QStringLiteral("appletv");
    if (name == QStringLiteral("VISION_OS") || name == QStringLiteral("VISIONOS")) return QStringLiteral("vision.pro");
    if (name == QStringLiteral("WATCH_OS") || name == QStringLiteral("WATCHOS")) return QStringLiteral("applewatch");
    return QStringLiteral("app.dashed");
}

// Takes the shared credentials store and the default service address; the environment's clock is
// dereferenced, so it must not be null.
SubmissionsView::SubmissionsView(const ScreenEnvironment &environment, QWidget *parent)
    : SubmissionsView(CredentialsStore::shared(), environment.openSettings, ASCService::defaultBaseUrl(), *environment.clock, parent) {}

SubmissionsView::SubmissionsView(CredentialsStore &credentials, std::function<void()> openSettings, QUrl serviceUrl,
                                 const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_credentials(credentials), m_openSettings(std::move(openSettings)),
      m_model(new SubmissionsModel(std::move(serviceUrl), clock, this)), m_watch(new CredentialsWatch(credentials, this)) {
    // The order matters: build() makes the widgets that sync() dereferences, so it comes before
    // the connections and the first sync(). That last call is needed because the signals report
    // only later changes.
    setObjectName(QStringLiteral("submissionsView"));
    build();
    connect(m_model, &SubmissionsModel::changed, this, &SubmissionsView::sync);
    connect(m_model, &SubmissionsModel::versionsChanged, this, [this](const QString &appID) {
        // The first card of an earlier read, or the last one gone: every card says its time, or none does.
        if (std::exchange(m_cardsSayReadTimes, m_model->showsEarlierRead()) != m_cardsSayReadTimes) {
            for (const auto &app : std::as_const(m_cardApps)) replaceCard(app.id);
        } else {
            // Only the named app's card is made anew; the other cards keep their widgets.
            replaceCard(appID);
        }
    });
    connect(m_watch, &CredentialsWatch::changed, this, &SubmissionsView::sync);
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &SubmissionsModel::clear);
    // A load the watch asks for may take a list read a moment ago; the Refresh and Retry buttons
    // go through refresh(), which passes true.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { load(false); });
    sync();
}

void SubmissionsView::refresh() { load(true); }

// The empty callback is enough, since results reach the screen through the model's changed and
// versionsChanged signals. The credentials are fetched at each call, so a load uses those of that
// moment.
void SubmissionsView::load(bool readAnew) { QCoro::connect(m_model->refresh(m_credentials.credentials(), readAnew), this, [] {}); }

void SubmissionsView::build() {
    auto *column = TestFlightStyle::screenPage(
        this, 16, QStringLiteral("Submissions"),
        // The states in the words the cards' badges show them in.
        QStringLiteral("Live App Store review status \u2014 %1, %2, %3 \u2014 across every app in your team.")
            .arg(StateInfo::lookup(QStringLiteral("IN_REVIEW")).label, StateInfo::lookup(QStringLiteral("REJECTED")).label,
                 StateInfo::lookup(QStringLiteral("READY_FOR_SALE")).label),
        QStringLiteral("checkmark.seal.fill"));
    // The cards must be children of the widget that carries the column, not of this view.
    auto *content = column->parentWidget();

    // Header card.
    auto *header = new GlassCard(16, content);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(14);
    auto *box = new QLabel(header);
    const int size = QFontMetrics(TextStyle::largeTitle()).height();
    box->setPixmap(SymbolIcon::icon(QStringLiteral("shippingbox.fill"), TextStyle::accent(palette())).pixmap(size, size));
    headerRow->addWidget(box);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Recent versions"), header);
    title->setFont(TextStyle::headline());
    titles->addWidget(title);
    titles->addWidget(secondaryCaption(QStringLiteral("Up to 10 most recent App Store versions per app."), header));
    headerRow->addLayout(titles, 1);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), header);
    makeProminent(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, &SubmissionsView::refresh);
    headerRow->addWidget(m_refresh);
    header->contentLayout()->addLayout(headerRow);
    column->addWidget(header);

    // Status card.
    m_status = new SymbolLabel(QStringLiteral("info.circle.fill"), QString(), content);
    m_status->setColor(ListingColors::orange(palette()));
    m_status->setWordWrap(true);
    m_statusCard = new GlassCard(20, content);
    // A failed app list offers to try again beside its reason.
    m_statusCard->contentLayout()->addLayout(RetryRow::make(m_status, m_statusCard, &m_retry));
    // RetryRow::make() fills m_retry through the pointer it is given, so this connection can't be
    // made before that call.
    connect(m_retry, &QPushButton::clicked, this, &SubmissionsView::refresh);
    column->addWidget(m_statusCard);

    // Connect card.
    m_connectCard = TestFlightStyle::connectCard(
        content, QStringLiteral("Submission status comes from your team's App Store Connect account. Add your API key to start."),
        [this] {
            // The callback may be empty, and calling an empty std::function throws.
            if (m_openSettings) m_openSettings();
        });
    column->addWidget(m_connectCard);

    // Loading card.
    m_loadingCard = new GlassCard(20, content);
    m_loadingCard->setMinimumHeight(200);
    auto *loadingRow = new QHBoxLayout;
    loadingRow->addStretch(1);
    auto *spinner = new QProgressBar(m_loadingCard);
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    loadingRow->addWidget(spinner);
    m_loadingText = new QLabel(QStringLiteral("Loading your apps\u2026"), m_loadingCard);
    m_loadingText->setWordWrap(true);
    TextStyle::makeSecondary(m_loadingText);
    loadingRow->addWidget(m_loadingText);
    loadingRow->addStretch(1);
    // This stretch and the one after the row centre the spinner vertically within the card's
    // minimum height of 200.
    m_loadingCard->contentLayout()->addStretch(1);
    m_loadingCard->contentLayout()->addLayout(loadingRow);
    m_loadingCard->contentLayout()->addStretch(1);
    column->addWidget(m_loadingCard);

    // Reserves the place of the app cards between the loading card and the guide. It stays empty
    // until rebuildCards() fills it.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(16);
    column->addLayout(m_cards);

    // Status guide.
    auto *guide = new GlassCard(20, content);
    guide->contentLayout()->setSpacing(8);
    auto *guideTitle = new SymbolLabel(QStringLiteral("questionmark.circle"), QStringLiteral("Status guide"), guide);
    guideTitle->setTextFont(TextStyle::headline());
    guide->contentLayout()->addWidget(guideTitle);
    auto *chips = new QWidget(guide);
    auto *flow = new FlowLayout(chips, 8);
    // The guide takes its chips from the same StateInfo table that colours the badges, so a state
    // added there appears here as well.
    for (const auto &info : StateInfo::all()) {
        flow->addWidget(new LegendChip(info, chips));
        ++m_legendCount;
    }
    guide->contentLayout()->addWidget(chips);
    column->addWidget(guide);
    column->addStretch(1);
}

// isHidden() reads the card's own flag, so the answer also holds while the whole view is not on
// screen, when isVisible() would be false. The two methods below rely on the same.
QString SubmissionsView::statusText() const { return m_statusCard->isHidden() ? QString() : m_status->text(); }
bool SubmissionsView::showsConnectCard() const { return !m_connectCard->isHidden(); }
bool SubmissionsView::showsLoadingCard() const { return !m_loadingCard->isHidden(); }

// Derives the whole screen from the current state and keeps nothing from the previous run, so it
// may be called at any time and in any order of signals.
void SubmissionsView::sync() {
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    const bool complete = state == State::ready;
    // Until the keyring hands over the key the screen is loading, not waiting for credentials.
    const bool loading = state == State::reading || (complete && m_model->apps().isEmpty() && m_model->isLoading());
    // Off during a load, so a second press can't start another one.
    m_refresh->setEnabled(complete && !m_model->isLoading());
    // The button also says so when a reload runs over a list already there. With three apps listed
    // and a reload running, `loading` is false: the cards stay, the loading card stays hidden and
    // only the button changes.
    m_refresh->setText(loading || m_model->isLoading() ? QStringLiteral("Loading\u2026") : QStringLiteral("Refresh"));
    // An unreadable keyring takes precedence over the model's status, because without the key
    // nothing can be loaded.
    const auto status = state == State::unreadable ? std::optional(m_watch->keyringError()) : m_model->status();
    m_statusCard->setHidden(!status);
    m_status->setText(status.value_or(QString()));
    // Requires usable credentials, so a keyring error shows its text without a retry button;
    // during a load the button goes away as well.
    m_retry->setVisible(complete && m_model->loadFailed() && !m_model->isLoading());
    m_connectCard->setHidden(state != State::missing);
    m_loadingCard->setHidden(!loading);
    // Until the keyring hands over the key, the card says that is what it waits for.
    m_loadingText->setText(state == State::reading ? CredentialsWatch::readingText() : QStringLiteral("Loading your apps\u2026"));
    // Has to come before the loop below: it may replace all the cards, and the new ones need their
    // visibility set too.
    rebuildCards();
    for (auto *card : std::as_const(m_cardWidgets)) card->setHidden(!complete || loading);
}

void SubmissionsView::rebuildCards() {
    // sync() runs on every change of the model or the watch. Comparing the listing number keeps
    // the cards as they are unless the app list itself is a new one.
    if (m_cardsListing == m_model->listing()) return;
    m_cardsListing = m_model->listing();
    // Set before the cards are made, because cardDetail() reads it for each of them.
    m_cardsSayReadTimes = m_model->showsEarlierRead();
    // Deleting a widget also takes it out of its layout, so m_cards needs no clean-up of its own.
    // The pointers left in the list are dangling until the clear() that follows.
    qDeleteAll(m_cardWidgets);
    m_cardWidgets.clear();
    m_cardTexts.clear();
    // A copy of the list, so that an index keeps meaning the same app here, in m_cardWidgets and
    // in m_cardTexts until the next rebuild, whatever the model does meanwhile.
    m_cardApps = m_model->apps();
    for (const auto &app : std::as_const(m_cardApps)) {
        AppCardTexts texts;
        auto *card = appCard(app, m_cards->parentWidget(), texts);
        m_cards->addWidget(card);
        m_cardWidgets.append(card);
        m_cardTexts.append(texts);
    }
}

// Swaps the card in place, so the order on the page stays. An ID without a card changes nothing.
void SubmissionsView::replaceCard(const QString &appID) {
    for (qsizetype index = 0; index < m_cardApps.size(); ++index) {
        if (m_cardApps[index].id != appID) continue;
        AppCardTexts texts;
        auto *card = appCard(m_cardApps[index], m_cards->parentWidget(), texts);
        QWidget *old = m_cardWidgets[index];
        // A new widget put into a layout would show itself; taking over the old card's flag keeps
        // it hidden while sync() has the cards hidden.
        card->setHidden(old->isHidden());
        // replaceWidget() returns the layout item of the old card, which now belongs to the
        // caller. Deleting that item doesn't delete the widget, hence the separate delete below.
        delete m_cards->replaceWidget(old, card);
        delete old;
        m_cardWidgets[index] = card;
        m_cardTexts[index] = texts;
    }
}

// Builds the line from up to three sentences: when the versions were read, when they are read
// again, and why they weren't read. With none of them the result is empty, and appCard() leaves
// the line out.
QString SubmissionsView::cardDetail(const QString &appID) const {
    using State = SubmissionsModel::VersionsState;
    const State state = m_model->versionsState(appID);
    QStringList parts;
    // Versions of an earlier read say when they were read, and when they are read again; beside
    // one such card every card says when its versions were read, so none passes for newer than it is.
    const auto readAt = m_model->earlierRead(appID) ? m_model->earlierRead(appID)
                        : m_cardsSayReadTimes       ? m_model->readAt(appID)
                                                    : std::nullopt;
    if (readAt) {
        const Clock &clock = m_model->clock();
        parts.append(SubmissionsModel::asReadText(*readAt, clock.now(), clock.timeZone()) + QLatin1Char('.'));
        // The second sentence needs both a read that was put off and a known end of the pause; the
        // pause alone says nothing about this app.
        if (const auto from = m_model->pausedUntil(); state == State::later && from)
            parts.append(QStringLiteral("Read again from %1.").arg(RateLimitWaits::untilText(*from, clock.now(), clock.timeZone())));
    }
    if (state == State::failed) parts.append(m_model->versionsFailure(appID));
    if (state == State::notChecked) parts.append(QStringLiteral("Not asked after App Store Connect's refusal above."));
    return parts.join(QLatin1Char(' '));
}

// Makes the card and records in `texts` what it shows. It neither adds the card to the layout nor
// touches the lists: both callers do that, one by appending, the other by replacing.
QWidget *SubmissionsView::appCard(const ASCApp &app, QWidget *parent, AppCardTexts &texts) {
    texts.name = app.name;
    const auto versions = m_model->versions(app.id);
    auto *card = new GlassCard(20, parent);
    card->contentLayout()->setSpacing(12);
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    // The card is as wide as the page, whatever the length of the name.
    names->addWidget(PlainLabel::eliding(app.name, TextStyle::headline(), card));
    names->addWidget(elidingCaption(app.bundleId, card));
    top->addLayout(names, 1);
    using State = SubmissionsModel::VersionsState;
    const State state = m_model->versionsState(app.id);
    if (versions.isEmpty()) {
        // An empty list is a fact only when it was read.
        switch (state) {
        case State::checking: texts.headerBadge = QStringLiteral("Checking\u2026"); break;
        case State::read: texts.headerBadge = QStringLiteral("No versions"); break;
        case State::failed: texts.headerBadge = QStringLiteral("Couldn't load versions"); break;
        case State::notChecked: texts.headerBadge = QStringLiteral("Not checked"); break;
        case State::later: texts.headerBadge = QStringLiteral("Read later"); break;
        }
        top->addWidget(secondaryCaption(texts.headerBadge, card));
    } else {
        // The first version in the model's order stands for the app in the header, and the same
        // version has its own row below.
        auto *badge = stateBadge(versions.first().state, card);
        // Read back from the badge, so that the recorded text is the one on the card.
        texts.headerBadge = badge->text();
        top->addWidget(badge);
    }
    card->contentLayout()->addLayout(top);
    texts.detail = cardDetail(app.id);
    if (!texts.detail.isEmpty()) {
        card->contentLayout()->addWidget(PlainLabel::wrapping(texts.detail, TextStyle::caption(), card, true));
    }
    if (!versions.isEmpty()) {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        card->contentLayout()->addWidget(line);
    }
    // One time for all rows, so the relative dates within a card are measured from the same
    // moment.
    const QDateTime now = m_model->clock().now();
    // Used to leave out the divider after the last row: three versions get two dividers. The
    // comparison goes by ID, so it expects the IDs within one app to differ.
    const QString lastID = versions.isEmpty() ? QString() : versions.last().id;
    for (const auto &version : versions) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *icon = TestFlightStyle::symbolBox(platformIcon(version.platform), TextStyle::secondary(palette()), 16, card);
        row->addWidget(icon);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        const QString title = QStringLiteral("v") + version.versionString + QStringLiteral(" \u00B7 ") + StoreWords::platform(version.platform);
        QFont font = TextStyle::callout();
        font.setWeight(QFont::DemiBold);
        lines->addWidget(PlainLabel::eliding(title, font, card));
        // The date is optional; without it the row has just its title line.
        if (version.createdDate)
            lines->addWidget(elidingCaption(QStringLiteral("Created ") + RelativeDate::phrase(*version.createdDate, now), card));
        row->addLayout(lines, 1);
        auto *badge = stateBadge(version.state, card);
        row->addWidget(badge);
        card->contentLayout()->addLayout(row);
        texts.versions.append({title, badge->text()});
        if (version.id != lastID) {
            auto *divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette faint = divider->palette();
            // A plain frame draws its line in the WindowText colour, so fading that colour in the
            // divider's own palette makes the line fainter without affecting other widgets.
            faint.setColor(QPalette::WindowText, ListingColors::withAlpha(faint.color(QPalette::WindowText), 0.35));
            divider->setPalette(faint);
            card->contentLayout()->addWidget(divider);
        }
    }
    return card;
}

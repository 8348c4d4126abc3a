/*
 * Builds a fixed-width tray panel once and afterwards only rewrites its texts, colours and
 * visibility as the models behind it change. The project model's change signal runs sync(), which
 * fills the counters and the progress bar and ends in syncFigures(); the live model's signals and
 * the credentials watch run syncFigures() directly. The watch also steers reading: loadDue puts in
 * cached sales and then refreshes unless a recent full read will do, and dropDue forgets the
 * account's figures. Collaborators left null in the options are replaced by the shared ones. The
 * widgets must be built before the first sync, which uses their pointers unchecked.
 */
#include "dashboard/views/MenuBarPanel.h"

#include "dashboard/LiveStatsRefresher.h"

#include "analytics/LiveSales.h"
#include "dashboard/MenuBarPanelModel.h"
#include "dashboard/views/CardWidgets.h"
#include "platform/Clock.h"
#include "platform/RelativeDate.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/SymbolIcon.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

namespace {

constexpr int panelWidth = 340;

// A row of the quick actions and the footer: the symbol in an 18-wide column,
// the title, the rest of the width; the whole row reacts.
QPushButton *actionRow(const QString &symbol, const QString &title, QWidget *parent) {
    // The icon is given the parent's text colour as it stands at this moment, while the palette()
    // roles in the style sheet below are resolved by Qt from the button's palette.
    auto *button = new QPushButton(SymbolIcon::icon(symbol, parent->palette().color(QPalette::WindowText)), title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 6px; border: none; border-radius: 5px; }"
                                         " QPushButton:hover, QPushButton:focus { background: palette(highlight); color: palette(highlighted-text); }"));
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // The style sheet drops the frame's own line, so what shows is the background filling the
    // one-pixel height. HexArgb keeps the separator's alpha, which a plain name() would leave out.
    line->setStyleSheet(QStringLiteral("QFrame { border: none; background: %1; }").arg(RoundedPanel::separator(parent->palette()).name(QColor::HexArgb)));
    return line;
}

// One tile of the counters row. Both strings are read through QLatin1String, so a new entry has to
// stay within Latin-1.
struct Counter {
    const char *symbol;
    const char *label;
};
// The order is shared with the counts array in sync() and with m_counters, which are matched by
// index. The loops in sync() and counterTexts() run to 4, so adding an entry means changing those
// as well.
const Counter counters[] = {
    {"photo.on.rectangle.angled", "Screens"},
    {"app.gift.fill", "Icons"},
    {"rectangle.3.group.fill", "Promos"},
    {"text.alignleft", "Drafts"},
};

}

// credentials() is already called in the initialiser list and reads m_options. That works because
// m_options is declared before m_watch in the class and so is initialised first; moving the
// members around would break it.
MenuBarPanel::MenuBarPanel(ObjectStore &store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(std::move(options)), m_model(new MenuBarPanelModel(store, this)),
      m_watch(new CredentialsWatch(credentials(), this, CredentialsWatch::Loads::everyShow, CredentialsWatch::Follows::vendorNumberToo)) {
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    build();
    // Connected after build(), so no signal can reach a sync method while the labels are still
    // null.
    connect(m_model, &MenuBarPanelModel::changed, this, &MenuBarPanel::sync);
    LiveStatsModel *model = &live();
    // The signals share one slot, which reads everything again from the model, so neither their
    // order nor their number matters.
    for (auto signal : {&LiveStatsModel::salesChanged, &LiveStatsModel::checksChanged, &LiveStatsModel::newReviewCountChanged,
                        &LiveStatsModel::stateChangeCountChanged, &LiveStatsModel::rankChangeCountChanged,
                        &LiveStatsModel::unreadChanged})
        connect(model, signal, this, &MenuBarPanel::syncFigures);
    // The hint is made from the watch's state and keyring error, so a change there has to redraw
    // it even when no figure moved.
    connect(m_watch, &CredentialsWatch::changed, this, &MenuBarPanel::syncFigures);
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] { live().forgetAccount(); });
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] {
        // Cached sales go in first, so the panel has figures to show whether or not a refresh
        // follows.
        LiveSales::applyCachedSales(live(), credentials().credentials().accountID(), m_options.defaults);
        // Opened a while after a full read of the apps (as a visit of Home is): it shows that read
        // rather than reading every address again (a sales failure beside it too: the timer's
        // refresh and the panel's Refresh read the sales again).
        const auto &checks = live().checks();
        // Skipping the refresh takes all three: checks exist, they were read whole within
        // visitReuseSeconds, and none are running. With a run under way the call goes on to
        // refreshNow() however recent the last full read is.
        if (checks && checks->readWholeWithin(clock().now(), LiveStatsRefresher::visitReuseSeconds) && !live().checksRunning()) return;
        refreshNow();
    });
    // Starting from the model's present count makes the first sync write the number directly; left
    // at 0, the member would pass for an earlier figure to count up from.
    m_shownToday = live().todaysDownloads();
    sync();
}

MenuBarPanel::~MenuBarPanel() = default;

// This lookup and the two below go through the option's pointer at every call and the panel
// doesn't own what it points to, so a passed object must outlive the panel.
LiveStatsModel &MenuBarPanel::live() const { return m_options.live ? *m_options.live : LiveStatsModel::shared(); }
const Clock &MenuBarPanel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }
CredentialsStore &MenuBarPanel::credentials() const { return m_options.credentials ? *m_options.credentials : CredentialsStore::shared(); }

// The order of these calls is the order on screen from top to bottom. The builders also store the
// labels that the sync methods later write to.
void MenuBarPanel::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);
    layout->addWidget(buildHeader());
    layout->addWidget(buildFigures());
    layout->addWidget(buildCounters());
    layout->addWidget(buildProgress());
    layout->addWidget(divider(this));
    layout->addWidget(buildActions());
}

QWidget *MenuBarPanel::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(SymbolLabel::image(QStringLiteral("shippingbox.fill"), TextStyle::accent(palette()), 22, header));
    row->addWidget(PlainLabel::make(QStringLiteral("Tolvaren"), TextStyle::headline(), header));
    row->addStretch();
    const QString version = m_options.version.isEmpty() ? QApplication::applicationVersion() : m_options.version;
    auto *versionLabel = PlainLabel::make(MenuBarPanelModel::versionText(version), TextStyle::caption(), header);
    TextStyle::makeSecondary(versionLabel);
    row->addWidget(versionLabel);
    return header;
}

QWidget *MenuBarPanel::buildFigures() {
    auto *card = new RoundedPanel(10, this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(SymbolLabel::image(QStringLiteral("arrow.down.app.fill"), TextStyle::accent(palette()), 14, card));
    title->addWidget(PlainLabel::make(QStringLiteral("Today's downloads"), withWeight(TextStyle::subheadline(), QFont::DemiBold), card));
    title->addStretch();
    // Built with text and icon, but syncFigures() decides whether it shows at all and whether a
    // count stands beside the dot.
    m_pill = new QToolButton(card);
    m_pill->setAutoRaise(true);
    m_pill->setToolTip(QStringLiteral("Mark all as seen"));
    m_pill->setAccessibleName(QStringLiteral("Mark all as seen"));
    m_pill->setFont(withWeight(caption2Font(), QFont::DemiBold));
    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: rgba(255,59,48,0.15); border: none; border-radius: 8px;"
                                         " padding: 2px 6px; } QToolButton:focus { border: 1px solid %1; }")
                              .arg(CardColors::red().name()));
    m_pill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The circle spans 3 to 9 in a 12-pixel square, so it is 6 wide with 3 pixels clear on each
    // side.
    QPixmap dot(12, 12);
    // A new QPixmap has undefined contents; without this fill the area around the dot could show
    // anything.
    dot.fill(Qt::transparent);
    {
        // The braces end the painter before the pixmap is handed to the icon, as a pixmap
        // shouldn't be copied while it is being painted on.
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CardColors::red());
        painter.drawEllipse(QRectF(3, 3, 6, 6));
    }
    m_pill->setIcon(QIcon(dot));
    m_pill->setIconSize(QSize(12, 12));
    connect(m_pill, &QToolButton::clicked, this, &MenuBarPanel::markAllSeen);
    title->addWidget(m_pill);
    auto *refresh = new QToolButton(card);
    refresh->setAutoRaise(true);
    refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::WindowText)));
    refresh->setToolTip(QStringLiteral("Refresh now"));
    refresh->setAccessibleName(QStringLiteral("Refresh now"));
    // Goes to pressRefreshNow() rather than refreshNow(), since a press also asks for the sales to
    // be read anew.
    connect(refresh, &QToolButton::clicked, this, &MenuBarPanel::pressRefreshNow);
    title->addWidget(refresh);
    column->addLayout(title);

    auto *today = new QHBoxLayout;
    today->setSpacing(6);
    QFont big = TextStyle::body();
    big.setPixelSize(32);
    big.setBold(true);
    m_today = PlainLabel::make(QString(), big, card);
    today->addWidget(m_today, 0, Qt::AlignBaseline);
    m_change = PlainLabel::make(QString(), withWeight(TextStyle::caption(), QFont::DemiBold), card);
    today->addWidget(m_change, 0, Qt::AlignBaseline);
    today->addStretch();
    column->addLayout(today);

    auto *average = new QHBoxLayout;
    m_average = PlainLabel::make(QString(), caption2Font(), card);
    TextStyle::makeSecondary(m_average);
    average->addWidget(m_average);
    average->addStretch();
    m_updated = PlainLabel::make(QString(), caption2Font(), card);
    QColor tertiary = TextStyle::secondary(palette());
    tertiary.setAlphaF(0.7f);
    TextStyle::setForeground(m_updated, tertiary);
    average->addWidget(m_updated);
    column->addLayout(average);

    // It may quote App Store Connect's answer: a run without spaces wraps too.
    m_hint = PlainLabel::wrapping(QString(), caption2Font(), card);
    TextStyle::setForeground(m_hint, CardColors::orange());
    column->addWidget(m_hint);

    m_countUp = new QVariantAnimation(this);
    m_countUp->setDuration(250);
    m_countUp->setEasingCurve(QEasingCurve::InOutQuad);
    // Each step is rounded to a whole count: halfway from 40 to 47 the value is 43.5 and the label
    // says 44. The last step is the end value itself, so the label finishes on the exact figure.
    connect(m_countUp, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_today->setText(CountText::of(qint64(std::llround(value.toDouble()))));
    });
    return card;
}

QWidget *MenuBarPanel::buildCounters() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto &counter : counters) {
        auto *tile = new RoundedPanel(8, row);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(2, 6, 2, 6);
        column->setSpacing(2);
        column->addWidget(SymbolLabel::image(QLatin1String(counter.symbol), TextStyle::accent(palette()), 14, tile), 0, Qt::AlignHCenter);
        auto *count = PlainLabel::make(QString(), TextStyle::headline(), tile);
        count->setAlignment(Qt::AlignHCenter);
        // Appended in table order, which is what lets sync() address the labels by index.
        m_counters.append(count);
        column->addWidget(count);
        auto *label = PlainLabel::make(QLatin1String(counter.label), caption2Font(), tile);
        label->setAlignment(Qt::AlignHCenter);
        TextStyle::makeSecondary(label);
        column->addWidget(label);
        layout->addWidget(tile, 1);
    }
    return row;
}

QWidget *MenuBarPanel::buildProgress() {
    auto *card = new RoundedPanel(8, this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(SymbolLabel::image(QStringLiteral("checklist"), TextStyle::accent(palette()), 14, card));
    row->addWidget(PlainLabel::make(QStringLiteral("Launch progress"), withWeight(TextStyle::subheadline(), QFont::DemiBold), card));
    row->addStretch();
    m_progressText = PlainLabel::make(QString(), withWeight(TextStyle::caption(), QFont::DemiBold), card);
    row->addWidget(m_progressText);
    column->addLayout(row);
    m_progress = new QProgressBar(card);
    // Progress is set in thousandths, as QProgressBar takes integers. The bar is at most 340 - 28
    // - 20 = 292 wide inside the margins, so a step is smaller than a pixel.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    return card;
}

QWidget *MenuBarPanel::buildActions() {
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *open = actionRow(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open Tolvaren"), box);
    connect(open, &QPushButton::clicked, this, &MenuBarPanel::openMainWindow);
    column->addWidget(open);
    const std::pair<MenuBarPanelModel::ProjectKind, QString> creations[] = {
        {MenuBarPanelModel::ProjectKind::screenshot, QStringLiteral("New screenshot project")},
        {MenuBarPanelModel::ProjectKind::icon, QStringLiteral("New icon")},
        {MenuBarPanelModel::ProjectKind::promo, QStringLiteral("New promo graphic")},
    };
    for (const auto &[kind, title] : creations) {
        auto *button = actionRow(QStringLiteral("plus"), title, box);
        // The kind is captured by value because the creations array is gone once this method
        // returns. It travels as an int, since the header only forward-declares the model that
        // owns the enum.
        connect(button, &QPushButton::clicked, this, [this, kind] { newProject(int(kind)); });
        column->addWidget(button);
    }
    column->addSpacing(6);
    column->addWidget(divider(box));
    column->addSpacing(6);
    auto *help = actionRow(QStringLiteral("questionmark.circle"), QStringLiteral("Help"), box);
    connect(help, &QPushButton::clicked, this, &MenuBarPanel::openHelp);
    column->addWidget(help);
    auto *quitRow = actionRow(QStringLiteral("power"), QStringLiteral("Quit Tolvaren"), box);
    connect(quitRow, &QPushButton::clicked, this, &MenuBarPanel::quit);
    column->addWidget(quitRow);
    return box;
}

void MenuBarPanel::sync() {
    // Must stay in the order of the counters table: screens, icons, promos, drafts.
    const qsizetype counts[] = {m_model->screenshotCount(), m_model->iconCount(), m_model->promoCount(), m_model->draftCount()};
    for (int i = 0; i < 4; ++i) m_counters[i]->setText(CountText::of(counts[i]));
    const double progress = m_model->launchProgress();
    const bool complete = progress >= 1;
    m_progressText->setText(MenuBarPanelModel::progressText(progress));
    TextStyle::setForeground(m_progressText, complete ? CardColors::green() : TextStyle::secondary(palette()));
    // Clamped so that the bar never gets a value outside its range, then truncated: 0.625 gives
    // 625, 1.2 gives 1000, and 0.9996 gives 999, so the bar isn't full before the launch is
    // complete.
    m_progress->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
    // Changes a copy of the bar's palette and sets it back, which recolours this bar alone.
    QPalette bar = m_progress->palette();
    bar.setColor(QPalette::Highlight, complete ? CardColors::green() : TextStyle::accent(palette()));
    m_progress->setPalette(bar);
    syncFigures();
}

// Writes everything that comes from the live model or the credentials. It may run at any time and
// any number of times; a count-up under way is left to finish when the count hasn't changed.
void MenuBarPanel::syncFigures() {
    const LiveStatsModel &model = live();
    const qint64 today = model.todaysDownloads();
    if (!model.lastUpdated()) {
        // Never read: a dash, not a count.
        m_countUp->stop();
        m_today->setText(MenuBarPanelModel::todayText(model));
    } else if (today != m_shownToday && isVisible()) {
        // A new count during a running one starts from the previous target, not from the number on
        // screen: with 10 to 20 under way and 25 arriving, the label goes on from 20 to 25.
        m_countUp->stop();
        // Doubles, because QVariantAnimation interpolates them out of the box and has no
        // interpolator for qint64.
        m_countUp->setStartValue(double(m_shownToday));
        m_countUp->setEndValue(double(today));
        m_countUp->start();
    } else if (m_countUp->state() != QAbstractAnimation::Running) {
        // Written directly when nothing is to be animated. During a count-up this is skipped, or
        // an unrelated signal, such as a new review, would make the number jump to its end.
        m_today->setText(CountText::of(today));
    }
    // Remembered in every branch, so the next visible change counts from this figure.
    m_shownToday = today;
    const auto change = MenuBarPanelModel::change(model.percentVsAverage());
    // Without a percentage the label is hidden and keeps its old text, which is why changeText()
    // looks at the visibility first.
    m_change->setVisible(change.has_value());
    if (change) {
        m_change->setText(change->text);
        TextStyle::setForeground(m_change, change->down ? CardColors::red() : CardColors::green());
    }
    m_average->setText(MenuBarPanelModel::averageText(model));
    // The time and the time zone come from the same clock, so a substituted one governs the whole
    // text.
    const QString updated = MenuBarPanelModel::updatedText(model, clock().now(), clock().timeZone());
    m_updated->setText(updated);
    m_updated->setVisible(!updated.isEmpty());
    const qint64 unread = MenuBarPanelModel::unreadCount(model);
    m_pill->setVisible(model.hasUnread());
    // A dot carried from the last run without its count (or a count of 0) is the dot alone, never "0".
    m_pill->setText(unread > 0 ? CountText::of(unread) : QString());
    // With no count to show the button turns icon-only, so that no room is kept for an empty text
    // beside the dot.
    m_pill->setToolButtonStyle(unread > 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    const QString hint = MenuBarPanelModel::hint(m_watch->state(), m_watch->keyringError(), model);
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

// During a count-up the label holds a number in between, so the text is taken from the model
// instead.
QString MenuBarPanel::todayText() const { return m_countUp->state() == QAbstractAnimation::Running ? MenuBarPanelModel::todayText(live()) : m_today->text(); }
// isHidden() is true just for a label hidden explicitly, whereas isVisible() would also be false
// while the panel itself isn't open. The getters below rely on the same difference.
QString MenuBarPanel::changeText() const { return m_change->isHidden() ? QString() : m_change->text(); }
QString MenuBarPanel::averageText() const { return m_average->text(); }
bool MenuBarPanel::showsUnreadPill() const { return !m_pill->isHidden(); }
QString MenuBarPanel::unreadPillText() const { return m_pill->isHidden() ? QString() : m_pill->text(); }
QString MenuBarPanel::updatedText() const { return m_updated->isHidden() ? QString() : m_updated->text(); }
QString MenuBarPanel::hintText() const { return m_hint->isHidden() ? QString() : m_hint->text(); }
QString MenuBarPanel::progressText() const { return m_progressText->text(); }

QStringList MenuBarPanel::counterTexts() const {
    QStringList texts;
    for (int i = 0; i < 4; ++i) texts.append(m_counters[i]->text() + QLatin1Char(' ') + QLatin1String(counters[i].label));
    return texts;
}

// The pill isn't touched here: it follows the model's unreadChanged signal through syncFigures().
void MenuBarPanel::markAllSeen() { live().markAllSeen(); }

// Starts the refresh and returns at once. The empty callback ignores the outcome, as the results
// arrive through the model's signals; passing this as context keeps the callback from running
// after the panel is gone.
void MenuBarPanel::refreshNow() { QCoro::connect(live().refresh(credentials().credentials()), this, [] {}); }

void MenuBarPanel::pressRefreshNow() {
    // A press reads the sales anew, not today's cached ones; what keeps it from reading is said in the hint.
    live().askSalesAnew();
    // Comes after askSalesAnew(), so that the request is already in place when this refresh
    // starts.
    refreshNow();
}

void MenuBarPanel::openMainWindow() {
    // The first open window of ours that isn't the help window; the main one otherwise.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The panel can be a top-level window itself, so it is passed over. A minimised window
        // still counts as visible in Qt and goes on to the title check.
        if (window == this || !window->isVisible()) continue;
        const QString title = window->windowTitle();
        // Windows are recognised by their title, so one whose title lacks this word isn't found
        // here, and the main window is asked for instead.
        if (title.contains(QStringLiteral("Tolvaren")) && title != QStringLiteral("Tolvaren Help")) {
            // Clears the minimised flag alone, so a window that was maximised comes back
            // maximised.
            if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
            return;
        }
    }
    if (m_options.openWindow) m_options.openWindow(QStringLiteral("main"));
}

void MenuBarPanel::newProject(int kind) {
    // The window comes forward first, so it is there whether or not the project can be created.
    openMainWindow();
    m_model->createProject(MenuBarPanelModel::ProjectKind(kind));   // a failed save shows nothing, as the studio lists what is stored
}

void MenuBarPanel::openHelp() {
    // Without an openWindow callback this does nothing; there is no other way to the help from
    // here.
    if (m_options.openWindow) m_options.openWindow(QStringLiteral("help"));
}

void MenuBarPanel::quit() {
    // A given callback replaces the normal way of quitting altogether; the code below doesn't run
    // after it.
    if (m_options.quit) {
        m_options.quit();
        return;
    }
    // As Ctrl+Q does: a credentials form holding back an edit asks first.
    AppShortcuts::quit();
}

/*
 * Builds the crashes screen once, then keeps its sections in step with the CrashesModel it owns.
 * Model changes reach modelChanged(), which marks the view behind and schedules a rebuild, at once
 * or, while a walk fills a list, after a pause. rebuildSections() picks the parts that suit the
 * credentials and the model's status, makes missing ones on demand and hands them in screen order
 * to placeParts(). Build rows go on to CrashRowList, which works over several turns and reports
 * each one back, so m_lastUpdate covers its work too. Presses on the screen go to the model, and
 * their effect returns through its signals.
 */
#include "analytics/views/CrashesView.h"

#include "analytics/TurnBudget.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "analytics/views/CrashRowList.h"
#include "platform/CountText.h"
#include "ui/views/PlainLabel.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/views/RetryRow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace AnalyticsWidgets;

const QString CrashesView::metricKitDocs = QStringLiteral("https://developer.apple.com/documentation/metrickit");

namespace {

// Which status card shows.
enum StatusKind { noStatus, pausedStatus, pullingStatus, readingStatus, failedStatus, failedWithRowsStatus };

// The text label of an iconText() row.
QLabel *textOf(QWidget *iconTextRow) { return iconTextRow->findChildren<QLabel *>().constLast(); }

}

// The base class is initialised before m_options, so it has taken the credentials and the store
// from options by the time options is moved from. After that, use m_options: the parameter is no
// longer to be read.
CrashesView::CrashesView(Options options, QWidget *parent)
    // The crash figures use no vendor number: a change of it alone leaves them and the walk as they are.
    : AnalyticsScreen(options.credentials, options.store, parent, CredentialsWatch::Follows::account), m_options(std::move(options)) {
    // Making the page takes its share of the turn: what is held is shown from the next one.
    const TurnBudget::Piece piece;
    m_model = std::make_unique<CrashesModel>(m_options.model);
    // A hidden screen shows nothing: its model doesn't wait for it.
    m_model->setShownCheck([this] { return !isVisible() || isListWhole(); });
    QVBoxLayout *column = makeScaffold(this, 18);
    column->parentWidget()->setMaximumWidth(1100 + 48);

    // Header: title and subtitle, then the busy sign, Refresh, the type picker and the spike switch.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(text(QStringLiteral("Crashes by build"), TextStyle::largeTitle(), this));
    auto *subtitle = secondary(QStringLiteral("Live crash diagnostics from App Store Connect for every app you own. Tolvaren alerts you when a new build's crashes spike."),
                               TextStyle::body(), this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *controls = new QVBoxLayout;
    controls->setSpacing(6);
    auto *buttons = new QHBoxLayout;
    auto *busy = new QProgressBar(this);
    m_busy = busy;
    busy->setObjectName(QStringLiteral("busy"));
    // Equal minimum and maximum of 0 make QProgressBar show a moving busy sign without a
    // percentage; the spinners in statusCard() do the same.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(40, 6);
    busy->setVisible(false);
    buttons->addWidget(busy);
    auto *refreshButton = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh crash diagnostics from App Store Connect"));
    // The task is given an empty continuation because nothing needs its end: progress, rows and
    // errors are read from the model when it signals a change.
    connect(refreshButton, &QPushButton::clicked, this, [this] { QCoro::connect(refresh(), this, [] {}); });
    buttons->addWidget(refreshButton);
    controls->addLayout(buttons);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(secondary(QStringLiteral("Signatures"), TextStyle::caption(), this));
    auto *typePicker = new QComboBox(this);
    typePicker->setObjectName(QStringLiteral("typePicker"));
    for (auto type : CrashesModel::diagnosticTypes) {
        // Each entry carries its enum value as item data, and the handler below reads that, not
        // the index. The order of diagnosticTypes can change without touching the handler.
        typePicker->addItem(CrashesModel::typeTitle(type), int(type));
    }
    typePicker->setToolTip(QStringLiteral("The diagnostic signatures listed under each build"));
    connect(typePicker, &QComboBox::activated, this, [this, typePicker](int index) {
        // A plain load: what is held of the type and fresh isn't read again, the rest of the walk goes on for it.
        m_model->setDiagnosticType(ASC::DiagnosticType(typePicker->itemData(index).toInt()));
        QCoro::connect(appear(), this, [] {});
    });
    typeRow->addWidget(typePicker);
    controls->addLayout(typeRow);
    auto *spikeRow = new QHBoxLayout;
    auto *spikeSwitch = new ToggleSwitch(this);
    spikeSwitch->setObjectName(QStringLiteral("spikeSwitch"));
    spikeSwitch->setChecked(m_model->spikeAlertsEnabled());
    spikeSwitch->setToolTip(QStringLiteral("Send a desktop notification when a build's crashes grow >50% (and ≥5 absolute) since the previous refresh."));
    // Connected after setChecked() above, so showing the stored setting doesn't write it back to
    // the model.
    connect(spikeSwitch, &ToggleSwitch::toggled, this, [this](bool on) { m_model->setSpikeAlertsEnabled(on); });
    m_spikeSwitch = spikeSwitch;
    spikeRow->addStretch(1);
    spikeRow->addWidget(text(QStringLiteral("Notify on spikes"), TextStyle::caption(), this));
    spikeRow->addWidget(spikeSwitch);
    controls->addLayout(spikeRow);
    header->addLayout(controls);
    column->addLayout(header);

    addSections(column, 18);
    // The page only grows below what is on screen while the list fills: a
    // taller page repaints what it newly shows, not all it showed already.
    column->parentWidget()->setAttribute(Qt::WA_StaticContents);
    m_sections->parentWidget()->setAttribute(Qt::WA_StaticContents);

    m_paced = new QTimer(this);
    m_paced->setSingleShot(true);
    // The timeout goes back through modelChanged(), not straight to a rebuild, so the pace is
    // measured again. If the rows ended a turn while the timer ran, m_lastUpdate is newer and the
    // timer is started once more for what is left.
    connect(m_paced, &QTimer::timeout, this, &CrashesView::modelChanged);
    connect(m_model.get(), &CrashesModel::changed, this, &CrashesView::modelChanged);
    m_ageTick = new QTimer(this);
    m_ageTick->setObjectName(QStringLiteral("ageTick"));
    m_ageTick->setInterval(ageTickMs);
    // The timer keeps running while the screen is hidden, and the handler does the check. It also
    // stands back while m_behind is set, as the rebuild then due gives the rows the model's list
    // anyway.
    connect(m_ageTick, &QTimer::timeout, this, [this] {
        // Only rows whose texts changed are touched, a few a turn.
        if (isVisible() && m_rows && !m_behind && !m_model->rows().isEmpty())
            m_rows->setRows(m_model->sortedRows(), m_model->expandedBuildID(), m_model->diagnosticType());
    });
    m_ageTick->start();
    // These two signals go round the pace in modelChanged(), so opening a row or picking a type
    // during a walk isn't held back for up to 250 ms. m_behind is set here as well, which keeps
    // isListWhole() false until the rebuild has run.
    for (auto signal : {&CrashesModel::expandedChanged, &CrashesModel::diagnosticTypeChanged}) {
        connect(m_model.get(), signal, this, [this] {
            m_behind = true;
            scheduleRebuild();
        });
    }
    // Comes last because the sections lean on what is made above: m_busy, the model, and
    // m_spikeSwitch, which anchors the Tab order.
    rebuild();
}

CrashesView::~CrashesView() = default;

QCoro::Task<> CrashesView::appear() {
    // A visit shows what is held at once and goes on with the walk where it
    // stopped; a walk already under way (or paused) is left to go on.
    auto loading = m_model->load(credentials(), false);
    co_await std::move(loading);
}

// Differs from appear() only in the flag given to load(): true here, false for a plain load, which
// leaves fresh figures unread.
QCoro::Task<> CrashesView::refresh() {
    auto loading = m_model->load(credentials(), true);
    co_await std::move(loading);
}

// With no rows in the model, the list counts as shown once the row widget is gone. With rows, that
// widget must exist and stand in the column: behind a notice it is left out of m_parts, so the
// answer is false even if each of its rows is up to date. A change the sections haven't followed
// yet makes it false in both cases.
bool CrashesView::isListWhole() const {
    const bool listed = m_model->rows().isEmpty() ? !m_rows : (m_rows && m_parts.contains(m_rows.data()));
    return !m_behind && listed && (!m_rows || m_rows->isWhole());
}

// Decides when the sections follow the model. Outside a load, before the first full rebuild or
// without a row list, the rebuild is scheduled at once; otherwise it waits until updatePaceMs has
// passed since the last update. Changes that come during the wait are merged, since a rebuild
// reads the model's state of that moment.
void CrashesView::modelChanged() {
    m_behind = true;
    const bool loading = m_model->status() == CrashesModel::Status::loading;
    // The busy sign follows in the rebuild: showing it lays the page out at
    // once, which belongs in the rebuild's turn, not in the walk's step.
    // While a walk fills a list already shown, the next update waits out the pace after the last one ended.
    if (loading && m_rows && m_lastUpdate.isValid()) {
        // If the last update ended 100 ms ago, the timer is set for the remaining 150 ms. A timer
        // already running is left alone: restarting it with each change isn't needed, as it will
        // fire for all of them.
        if (const qint64 since = m_lastUpdate.elapsed(); since < updatePaceMs) {
            if (!m_paced->isActive()) m_paced->start(int(updatePaceMs - since));
            return;
        }
    }
    // A rebuild is about to be scheduled, so a wait still pending from an earlier change would
    // only cause a second one.
    m_paced->stop();
    scheduleRebuild();
}

// Clears m_behind before reading the model, so a change signalled during the rebuild sets it again
// and isn't lost. A notice ends the rebuild early: neither the rows nor m_lastUpdate are touched
// then.
void CrashesView::rebuildSections() {
    m_behind = false;
    m_busy->setVisible(m_model->status() == CrashesModel::Status::loading);
    // Saved credentials whose key the keyring hasn't handed over yet: loading, not "connect".
    if (notice()) {
        placeParts({m_notice});
        return;
    }
    const bool hasRows = !m_model->rows().isEmpty();
    const auto status = m_model->status();
    // The order of appending is the order on screen. tiles() has to run before updateTiles(),
    // which indexes the entries of m_tileParts that tiles() fills.
    QList<QWidget *> parts{tiles()};
    updateTiles();
    if (QWidget *card = statusCard()) parts.append(card);
    if (QWidget *card = problemsCard()) parts.append(card);
    // No build anywhere is a fact only when every app could be read.
    if (status == CrashesModel::Status::ok && !hasRows && m_model->problems().isEmpty()) parts.append(emptyCard());
    if (hasRows) {
        parts.append(rowList());
        m_rows->setRows(m_model->sortedRows(), m_model->expandedBuildID(), m_model->diagnosticType());
    } else if (m_rows) {
        // Deleting the list also clears the m_rows QPointer. isListWhole() counts on that for an
        // empty model, and rowList() makes a new list when rows return.
        dropPart(m_rows.data());   // another account's rows: all of them go
    }
    parts.append(howCard());
    placeParts(parts);
    // Started at the end, so the time the rebuild itself took doesn't count towards the pace.
    // Turns of the row list move this mark on through its worked() signal.
    m_lastUpdate.start();
}

// Deletes a part for good; null is accepted. The pointer leaves m_parts first because that list
// holds plain pointers, and placeParts() would otherwise call hide() on a deleted widget. The
// QPointer members that named the part become null by themselves.
void CrashesView::dropPart(QWidget *part) {
    if (!part) return;
    m_parts.removeAll(part);
    delete part;   // its layout item goes with it
}

// Compares with what is in the column and returns early when nothing moved. Example: with tiles,
// status, rows and how in place, a status that ends is deleted by dropPart(), which leaves tiles,
// rows and how in m_parts. The new list is the same three, so the layout isn't touched. A new
// error card makes the lists differ, and the column is laid again in full.
void CrashesView::placeParts(const QList<QWidget *> &parts) {
    if (parts == m_parts) return;
    while (QLayoutItem *item = m_sections->takeAt(0)) delete item;
    // Taking a layout item away deletes the item, not its widget. A part that leaves the column is
    // still a child of the page and would stay painted where it was, so it is hidden.
    for (QWidget *part : std::as_const(m_parts))
        if (part && !parts.contains(part)) part->hide();
    for (QWidget *part : parts) m_sections->addWidget(part);
    m_parts = parts;
    // A notice stands alone; the parts of the figures wait for their state.
    if (m_notice && !parts.contains(m_notice.data())) {
        delete m_notice.data();
        m_noticeKey.clear();
    }
}

// Returns the card that replaces all figures while the credentials can't be used, or null when
// they can. The watch's state is asked before isComplete(), so a key still being read or an
// unreadable keyring isn't taken for missing credentials.
QWidget *CrashesView::notice() {
    QString key, symbol, message;
    if (const auto state = credentialsState(); state == CredentialsWatch::State::reading) {
        key = symbol = QStringLiteral("hourglass");
        message = CredentialsWatch::readingText();
    } else if (state == CredentialsWatch::State::unreadable) {
        key = symbol = QStringLiteral("exclamationmark.triangle.fill");
        message = keyringError();
    } else if (!credentials().isComplete()) {
        key = QStringLiteral("key.fill");
    } else {
        return nullptr;
    }
    // The key joins the symbol and the message, so a keyring error with new wording makes a new
    // card, while a rebuild with the same text keeps the one on screen.
    key += QLatin1Char('\n') + message;
    if (m_notice && key == m_noticeKey) return m_notice;
    dropPart(m_notice.data());
    m_noticeKey = key;
    if (!symbol.isEmpty()) {
        m_notice = noticeCard(QStringLiteral("noticeCard"), symbol, message);
        return m_notice;
    }
    // Reached only for missing credentials, the one case that leaves symbol empty. The local name
    // hides QObject::connect for the rest of this method, so a signal can't be connected here by
    // the bare name.
    auto *connect = card(14, 6, this);
    connect->setObjectName(QStringLiteral("credentialsCard"));
    connect->contentLayout()->addWidget(icon(QStringLiteral("key.fill"), Tint::orange(), 28, connect));
    connect->contentLayout()->addWidget(text(QStringLiteral("Connect App Store Connect to enable crash tracking"), TextStyle::headline(), connect));
    auto *hint = secondary(QStringLiteral("Settings → App Store Connect → paste your API key, key ID and issuer ID. Tolvaren then pulls diagnostics for every app on the account."),
                           TextStyle::body(), connect);
    hint->setWordWrap(true);
    connect->contentLayout()->addWidget(hint);
    m_notice = connect;
    return m_notice;
}

// Makes the row of tiles once and returns the same widget afterwards. Figures, tints and tooltips
// are left to updateTiles(), so the values start out empty.
QWidget *CrashesView::tiles() {
    if (m_tiles) return m_tiles;
    auto *tilesWidget = new QWidget(this);
    auto *tileRow = new QHBoxLayout(tilesWidget);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    const auto tile = [&](const QString &title, const QString &symbol) {
        auto *glass = card(14, 4, tilesWidget);
        glass->setObjectName(QStringLiteral("tile.") + title);
        QFont small = TextStyle::caption();
        small.setWeight(QFont::Bold);
        // The symbol carries the tile's colour, beside a secondary title.
        auto *heading = new QHBoxLayout;
        heading->setSpacing(6);
        // The symbol is as tall as a line of the title's font, and the size is kept in the Tile
        // because updateTiles() draws the symbol again in other colours.
        const int symbolSize = QFontMetrics(small).height();
        auto *symbolLabel = icon(symbol, TextStyle::secondary(palette()), symbolSize, glass);
        heading->addWidget(symbolLabel);
        auto *titleLabel = secondary(title, small, glass);
        titleLabel->setWordWrap(true);
        heading->addWidget(titleLabel, 1);
        glass->contentLayout()->addLayout(heading);
        QFont big = TextStyle::title2();
        big.setWeight(QFont::Bold);
        auto *value = text(QString(), monospaceDigits(big), glass);
        value->setObjectName(QStringLiteral("value"));
        glass->contentLayout()->addWidget(value);
        // While the figures are partial the tile says so under its value, not only in its tooltip.
        auto *partial = secondary(QStringLiteral("partial"), TextStyle::caption(), glass);
        partial->setObjectName(QStringLiteral("partial"));
        partial->setVisible(false);
        glass->contentLayout()->addWidget(partial);
        glass->contentLayout()->addStretch(1);
        tileRow->addWidget(glass, 1);
        // The tint starts as an invalid colour, which equals no real one, so the first
        // updateTiles() draws the symbol whichever tint it picks.
        m_tileParts.append(Tile{glass, value, partial, symbolLabel, symbol, symbolSize, QColor()});
    };
    // The order of these calls fixes the indexes 0 to 3 that updateTiles() passes to show().
    // Moving or inserting a tile means renumbering there.
    tile(QStringLiteral("Total crashes"), QStringLiteral("exclamationmark.octagon.fill"));
    tile(QStringLiteral("Affected builds"), QStringLiteral("shippingbox.fill"));
    tile(QStringLiteral("Top signature"), QStringLiteral("list.number"));
    tile(QStringLiteral("Apps tracked"), QStringLiteral("app.fill"));
    m_tiles = tilesWidget;
    return m_tiles;
}

// Writes the model's totals into the tiles. Each figure passes through the same steps: a dash if
// it isn't known, a tint for its symbol, and a note when it may still grow.
void CrashesView::updateTiles() {
    const auto tiles = m_model->tiles();
    // The tiles sum the rows shown, also while a load fills them or after it
    // stopped; with no row they are unknown ("—"), never a reassuring zero.
    const bool read = m_model->status() == CrashesModel::Status::ok || !m_model->rows().isEmpty();
    const bool partial = read && tiles.partial;
    const QString unknown = QStringLiteral("—");
    const QColor unknownTint = TextStyle::secondary(palette());
    const QString partialNote = partial ? QStringLiteral(" Some figures aren't read yet or couldn't be read, so this may be too low.") : QString();
    const auto show = [&](int at, const QString &value, const QColor &tint, const QString &help, bool partialFigure) {
        Tile &tile = m_tileParts[at];
        tile.value->setText(value);
        // An unknown figure reads secondary; a known one in the text's own colour, its tile's colour on the symbol.
        TextStyle::setForeground(tile.value, value == unknown ? unknownTint : palette().color(QPalette::WindowText));
        // Rebuilds run often during a walk, so the pixmap is drawn again only when the tint
        // differs from the last one drawn.
        if (tint != tile.tint) {
            tile.symbol->setPixmap(SymbolIcon::icon(tile.symbolName, tint).pixmap(tile.symbolSize, tile.symbolSize));
            tile.tint = tint;
        }
        tile.card->setToolTip(help);
        // A dash gets no "partial" line, since there is no figure to qualify.
        tile.partial->setVisible(partialFigure && value != unknown);
    };
    const auto figure = [&](const auto &value) { return read && value ? CountText::of(*value) : unknown; };

    // Zero is green only when it is final. A total of 0 with apps still unread keeps the secondary
    // tint and the partial note, since a later app may raise it; 3 crashes turn the symbol orange
    // even while partial, because more reading doesn't undo them.
    QColor totalTint = unknownTint;
    if (read && tiles.totalCrashes) {
        if (*tiles.totalCrashes != 0) totalTint = Tint::orange();
        else if (!tiles.partial) totalTint = Tint::green();
    }
    show(0, figure(tiles.totalCrashes), totalTint,
         QStringLiteral("Sum of the crashes App Store Connect reports for the app versions of the builds below.") + partialNote, partial);
    show(1, figure(tiles.affectedBuilds), read && tiles.affectedBuilds ? Tint::blue() : unknownTint,
         QStringLiteral("Number of builds in the window whose version has at least one crash reported.") + partialNote, partial);
    // No build with a signature: there is no top signature, not one of weight 0.
    const auto &rows = m_model->rows();
    const bool anySignature = std::any_of(rows.cbegin(), rows.cend(), [](const CrashesModel::Row &row) { return !row.build.signatures.isEmpty(); });
    const bool top = read && tiles.topSignature && anySignature;
    show(2, top ? CrashesModel::weightText(*tiles.topSignature) : unknown, top ? Tint::purple() : unknownTint,
         QStringLiteral("Highest single signature weight across all builds, for the signature type chosen above.") +
             (read && !anySignature && !tiles.signaturesUnread ? QStringLiteral(" No build listed has a signature of this type.") : partialNote),
         partial);
    // The account's app list is known before any app is read (a walk waiting for the hour's allowance).
    const bool tracked = read || m_model->appsListed() > 0;
    show(3, tracked ? CountText::of(tiles.appsTracked) : unknown, tracked ? Tint::indigo() : unknownTint,
         QStringLiteral("Number of apps Tolvaren is pulling diagnostics for."), false);
}

// Maps the model's status to a card, or to null when there is nothing to tell. Loading and failing
// each have two forms, by whether rows are held: with rows the card is a short line or an error
// above the list, without them it has to explain the empty page. The card is replaced only when
// its kind changes; texts are renewed on each call.
QWidget *CrashesView::statusCard() {
    const auto status = m_model->status();
    const bool hasRows = !m_model->rows().isEmpty();
    int kind = noStatus;
    if (status == CrashesModel::Status::paused) kind = pausedStatus;
    else if (status == CrashesModel::Status::idle || status == CrashesModel::Status::loading) kind = hasRows ? readingStatus : pullingStatus;
    else if (status == CrashesModel::Status::error) kind = hasRows ? failedWithRowsStatus : failedStatus;
    // m_statusKind starts at -1, so the first call always enters. With noStatus there is no card,
    // so later calls enter again, find nothing to drop and make nothing.
    if (kind != m_statusKind || !m_status) {
        // The progress, pause and error labels are children of the card and go with it. Their
        // QPointers turn null, which is how the updates at the end of this method skip labels the
        // new card doesn't have.
        dropPart(m_status.data());
        m_statusKind = kind;
        m_status = nullptr;
        QWidget *retry = nullptr;
        const auto progressLine = [&](QWidget *parent) {
            m_progress = secondary(QString(), TextStyle::caption(), parent);
            m_progress->setObjectName(QStringLiteral("progress"));
            return m_progress.data();
        };
        const auto spinner = [](QWidget *parent) {
            auto *bar = new QProgressBar(parent);
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedSize(60, 6);
            return bar;
        };
        switch (kind) {
        case pausedStatus: {
            auto *paused = card(14, 6, this);
            paused->setObjectName(QStringLiteral("pausedCard"));
            QWidget *line = iconText(QStringLiteral("hourglass"), QString(), TextStyle::body(), TextStyle::accent(palette()), paused);
            // The label beside the hourglass serves as the progress line here, so the paused card
            // needs no separate one. It starts empty and is filled below like the others.
            m_progress = textOf(line);
            paused->contentLayout()->addWidget(line);
            m_pauseMessage = secondary(QString(), TextStyle::caption(), paused);
            m_pauseMessage->setObjectName(QStringLiteral("pauseMessage"));
            m_pauseMessage->setWordWrap(true);
            paused->contentLayout()->addWidget(m_pauseMessage);
            m_status = paused;
            break;
        }
        case pullingStatus: {
            auto *loading = card(14, 6, this);
            loading->setObjectName(QStringLiteral("loadingCard"));
            loading->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.octagon.fill"),
                                                         QStringLiteral("Pulling crash diagnostics across your apps…"), TextStyle::body(),
                                                         TextStyle::accent(palette()), loading));
            loading->contentLayout()->addWidget(secondary(QStringLiteral("ASC aggregates MetricKit reports a few hours after a build ships."),
                                                          TextStyle::caption(), loading));
            loading->contentLayout()->addWidget(progressLine(loading));
            loading->contentLayout()->addWidget(spinner(loading));
            m_status = loading;
            break;
        }
        case readingStatus: {
            // The rows held are listed below at once; this line only says how far the new read is.
            auto *reading = card(14, 6, this);
            reading->setObjectName(QStringLiteral("loadingCard"));
            auto *row = new QHBoxLayout;
            row->addWidget(spinner(reading), 0, Qt::AlignVCenter);
            row->addWidget(progressLine(reading), 1);
            reading->contentLayout()->addLayout(row);
            m_status = reading;
            break;
        }
        case failedStatus:
        case failedWithRowsStatus: {
            auto *error = card(14, 6, this);
            error->setObjectName(QStringLiteral("errorCard"));
            QFont semibold = TextStyle::body();
            semibold.setWeight(QFont::DemiBold);
            error->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Couldn't load crash diagnostics"),
                                                       semibold, Tint::orange(), error));
            // App Store Connect's own words, which may hold runs without a place to wrap.
            m_errorMessage = PlainLabel::wrapping(QString(), TextStyle::caption(), error, true);
            m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
            // Room for four lines of the label's font plus 2 pixels, so a long answer from the
            // server can't push the rows far down the page.
            m_errorMessage->setMaximumHeight(QFontMetrics(m_errorMessage->font()).lineSpacing() * 4 + 2);
            error->contentLayout()->addWidget(m_errorMessage);
            // What was read before the failure stays listed below it.
            if (kind == failedWithRowsStatus) error->contentLayout()->addWidget(progressLine(error));
            auto *button = RetryRow::button(error);
            connect(button, &QPushButton::clicked, this, [this] { QCoro::connect(refresh(), this, [] {}); });
            error->contentLayout()->addWidget(button, 0, Qt::AlignLeft);
            retry = button;
            m_status = error;
            break;
        }
        default: break;
        }
        // Puts the retry button right after the spike switch for Tab, matching focusBeforeRows(),
        // which names this button as the control before the rows while an error card is up.
        if (retry) QWidget::setTabOrder(m_spikeSwitch, retry);
    }
    // Runs for a kept card as well as a new one. An empty text hides the line, except over held
    // rows being read again, where a general sentence stands in so the spinner isn't left without
    // words.
    if (m_progress) {
        QString progress = m_model->progressText();
        if (progress.isEmpty() && kind == readingStatus) progress = QStringLiteral("Checking App Store Connect for newer figures…");
        m_progress->setText(progress);
        m_progress->setVisible(!progress.isEmpty());
    }
    if (m_pauseMessage) m_pauseMessage->setText(m_model->pauseText());
    if (m_errorMessage) m_errorMessage->setText(m_model->errorMessage());
    return m_status;
}

// Names the unreadable apps once a walk has ended or paused. While the model is idle or loading
// the answer is null, which takes the card out of the column but doesn't delete it.
QWidget *CrashesView::problemsCard() {
    const auto status = m_model->status();
    // Apps that couldn't be read are named also when no build could be listed at all.
    const bool shown = status != CrashesModel::Status::idle && status != CrashesModel::Status::loading && !m_model->problems().isEmpty();
    if (!shown) return nullptr;
    // The list last shown is kept to compare with: the same problems give the same card, and a
    // different list replaces it whole.
    if (m_problems && m_problemsShown == m_model->problems()) return m_problems;
    dropPart(m_problems.data());
    m_problemsShown = m_model->problems();
    auto *problems = card(14, 4, this);
    problems->setObjectName(QStringLiteral("problemsCard"));
    problems->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Some apps couldn't be read"),
                                                  TextStyle::headline(), Tint::orange(), problems));
    for (const auto &problem : std::as_const(m_problemsShown)) {
        // The reason quotes App Store Connect, whose words may hold runs without a place to wrap.
        auto *line = PlainLabel::wrapping(problem.appName + QStringLiteral(": ") + problem.description, TextStyle::caption(), problems, true);
        problems->contentLayout()->addWidget(line);
    }
    m_problems = problems;
    return m_problems;
}

// Made once, and asked for only when the status is ok with no rows and no problems.
QWidget *CrashesView::emptyCard() {
    if (m_empty) return m_empty;
    auto *empty = card(14, 6, this);
    empty->setObjectName(QStringLiteral("emptyCard"));
    empty->contentLayout()->addWidget(icon(QStringLiteral("stethoscope"), TextStyle::secondary(palette()), 28, empty));
    empty->contentLayout()->addWidget(text(QStringLiteral("No crash diagnostics yet"), TextStyle::headline(), empty));
    auto *body = secondary(QStringLiteral("App Store Connect starts surfacing crashes when a build ships MetricKit data and reaches enough users. New releases typically appear here within a day or two of going live."),
                           TextStyle::body(), empty);
    body->setWordWrap(true);
    empty->contentLayout()->addWidget(body);
    auto *docs = new QPushButton(SymbolIcon::icon(QStringLiteral("book")), QStringLiteral("Read Apple's MetricKit docs"), empty);
    docs->setFlat(true);
    connect(docs, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(metricKitDocs)); });
    empty->contentLayout()->addWidget(docs, 0, Qt::AlignLeft);
    // statusCard() has already run in the same rebuild and dropped any error card, since the
    // status is ok, so the control before this button is the spike switch.
    if (QWidget *before = focusBeforeRows()) QWidget::setTabOrder(before, docs);
    m_empty = empty;
    return m_empty;
}

// The text depends on nothing in the model, so one card serves for the life of the screen.
QWidget *CrashesView::howCard() {
    if (m_how) return m_how;
    auto *how = card(14, 6, this);
    QFont small = TextStyle::caption();
    small.setWeight(QFont::Bold);
    how->contentLayout()->addWidget(iconText(QStringLiteral("info.circle"), QStringLiteral("How this works"), small, TextStyle::secondary(palette()), how));
    // These sentences state behaviour as fixed numbers: three builds, 50% and 5. The spike
    // switch's tooltip repeats the last two, so a change to the rule has to be made in both texts.
    auto *explanation = secondary(
        QStringLiteral("Tolvaren reads the App Store Connect \"App Crashes\" analytics report, which counts crashes per app version, for the "
                       "three most recent builds of each of your apps; builds of one version share its count. Under each build it lists the "
                       "build's diagnostic signatures of the type you pick (hangs, launches or disk writes): the number Apple reports per "
                       "signature is a relative weight, not a count. When you refresh, Tolvaren compares each build's crashes to the previous "
                       "value stored locally and sends a desktop notification if they grew by more than 50% and ≥5 absolute. Spike alerts can "
                       "be toggled off above. Nothing leaves your computer."),
        TextStyle::caption(), how);
    explanation->setWordWrap(true);
    how->contentLayout()->addWidget(explanation);
    m_how = how;
    return m_how;
}

// Makes the list on first need, and again after rebuildSections() has dropped it. It is created as
// a child of the page that holds the sections, and asks for the preceding control through a
// callback because that control changes with the status card.
CrashRowList *CrashesView::rowList() {
    if (m_rows) return m_rows;
    m_rows = new CrashRowList(*m_model, [this] { return focusBeforeRows(); }, m_sections->parentWidget());
    // A press changes only the model. Its expandedChanged signal then schedules a rebuild, which
    // passes the new expandedBuildID() to setRows(); the view keeps no copy of which row is open.
    connect(m_rows, &CrashRowList::toggled, this, [this](const QString &buildID) { m_model->toggleExpanded(buildID); });
    // Each turn of the rows' work counts as the screen's latest update.
    connect(m_rows, &CrashRowList::worked, this, [this] { m_lastUpdate.start(); });
    return m_rows;
}

// Looks for any push button in the status card, and only the error cards have one. A button added
// to another status card would be taken for the control before the rows, so its Tab order would
// need the same care as the retry button's.
QWidget *CrashesView::focusBeforeRows() const {
    if (m_status)
        if (auto *retry = m_status->findChild<QPushButton *>()) return retry;
    return m_spikeSwitch;
}

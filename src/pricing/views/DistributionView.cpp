/*
 * Shows the chosen app's price and territory availability, or a connect card in their place while
 * credentials are missing. The model holds the figures and the credentials watch tells whether
 * they can be read; a change in either runs sync(), which brings the widgets in line with both.
 * The watch also has the model cleared or loaded when credentials change. The picker and the
 * refresh and retry buttons start loads in the model, whose changed() signal brings the outcome
 * back to sync(). Search text and filter mode live in the view and affect the territory grid
 * alone.
 */
#include "pricing/views/DistributionView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "pricing/views/PricingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/FeatureHeader.h"
#include "ui/FlowLayout.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/RetryRow.h"
#include "platform/CountText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace AnalyticsWidgets;
using Mode = DistributionModel::FilterMode;

namespace {

// A small entry of a grid: padded, on a rounded panel.
class GridEntry final : public PricingWidgets::Panel {
public:
    // The fixed width makes the entries of one grid line up in columns when the flow layout wraps
    // them.
    GridEntry(int width, QWidget *parent) : Panel(8, parent) {
        setFixedWidth(width);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving the entry another kind
    // of layout would break it.
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }
};

}

// Used by the shell: it fills in the shared credentials and the default service address. The
// environment's clock is dereferenced here, so it must be set.
DistributionView::DistributionView(const ScreenEnvironment &environment, QWidget *parent)
    : DistributionView(CredentialsStore::shared(), environment.openSettings, ASCService::defaultBaseUrl(), *environment.clock, parent) {}

DistributionView::DistributionView(CredentialsStore &credentials, std::function<void()> openSettings, QUrl serviceUrl,
                                   const Clock &clock, QWidget *parent)
    : QWidget(parent), m_credentials(credentials), m_openSettings(std::move(openSettings)),
      m_model(new DistributionModel(std::move(serviceUrl), clock, this)), m_watch(new CredentialsWatch(credentials, this)) {
    setObjectName(QStringLiteral("distributionView"));
    // The widgets must exist before the signals are connected and sync() runs, because sync() uses
    // them without null checks.
    build();
    connect(m_model, &DistributionModel::changed, this, &DistributionView::sync);
    connect(m_watch, &CredentialsWatch::changed, this, &DistributionView::sync);
    // The watch decides when figures are dropped and when apps are read. Its loads pass false for
    // readAnew, while the refresh and retry buttons pass true.
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &DistributionModel::clear);
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { loadApps(false); });
    // No signal has arrived yet, so the first state is drawn by hand; until then both the connect
    // card and the body count as shown.
    sync();
}

DistributionView::~DistributionView() = default;

// Creates the lasting frame once. The connect card and m_body sit in the same column, and sync()
// hides one of the two; the pricing rows and territory entries are filled in later.
void DistributionView::build() {
    auto *column = makeScaffold(this, 16);
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(
        QStringLiteral("Distribution"),
        QStringLiteral("Read-only view of pricing and territory availability. Changes are made in App Store Connect."),
        QStringLiteral("globe.americas.fill"), content));

    // Without credentials: the connect card.
    m_connectCard = new GlassCard(20, content);
    m_connectCard->setMinimumHeight(280);
    auto *connectColumn = m_connectCard->contentLayout();
    connectColumn->setSpacing(12);
    // This stretch and the one after the button share the spare height, which centres the content
    // within the card's minimum height.
    connectColumn->addStretch(1);
    connectColumn->addWidget(PricingWidgets::symbolLabel(QStringLiteral("key.slash"), TextStyle::accent(palette()), 48, m_connectCard),
                             0, Qt::AlignHCenter);
    connectColumn->addWidget(text(QStringLiteral("Connect App Store Connect"), TextStyle::headline(), m_connectCard), 0,
                             Qt::AlignHCenter);
    connectColumn->addWidget(secondary(QStringLiteral("Pricing and territory data lives in your App Store Connect account."),
                                       TextStyle::callout(), m_connectCard),
                             0, Qt::AlignHCenter);
    auto *settings = new QPushButton(QStringLiteral("Open Settings"), m_connectCard);
    makeProminent(settings);
    connect(settings, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a handler the button does nothing.
        if (m_openSettings) m_openSettings();
    });
    connectColumn->addWidget(settings, 0, Qt::AlignHCenter);
    connectColumn->addStretch(1);
    column->addWidget(m_connectCard);

    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    body->addWidget(buildAppRow(m_body));
    m_status = new SymbolLabel(QStringLiteral("info.circle.fill"), QString(), m_body);
    m_status->setColor(Tint::orange());
    m_status->setWordWrap(true);
    // The message is set at run time from the model or the keyring; as plain text, a character
    // such as < in it isn't taken for markup.
    m_status->textLabel()->setTextFormat(Qt::PlainText);
    m_statusCard = new GlassCard(20, m_body);
    // A failed load offers to try again; its figures were never read, so none show.
    m_statusCard->contentLayout()->addLayout(RetryRow::make(m_status, m_statusCard, &m_retry));
    connect(m_retry, &QPushButton::clicked, this, [this] { loadApps(true); });
    body->addWidget(m_statusCard);
    // These three parts are hidden and shown together by sync(), and their order here is their
    // order on screen. Building them also creates the links, tiles and grid that the sync methods
    // fill.
    m_figures = {buildTiles(m_body), buildPricingCard(m_body), buildTerritoryCard(m_body)};
    for (QWidget *part : std::as_const(m_figures)) body->addWidget(part);
    column->addWidget(m_body);
    column->addStretch(1);
}

QWidget *DistributionView::buildAppRow(QWidget *parent) {
    auto *card = new GlassCard(14, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(text(QStringLiteral("App"), TextStyle::body(), card));
    m_apps = new AppPickerComboBox(QStringLiteral("App"), card);
    m_apps->setMaximumWidth(320);
    m_apps->setMinimumWidth(200);
    m_apps->setAccessibleName(QStringLiteral("App"));
    // activated is emitted for a choice made by the user, not for setCurrentIndex(), so syncApps()
    // can move the selection without starting a load.
    connect(m_apps, &QComboBox::activated, this, [this](int index) {
        const QString id = m_apps->itemData(index).toString();
        // An entry without an app ID can't be looked up, so choosing one leaves the model as it
        // is.
        if (id.isEmpty()) return;
        // The handler is empty because the result arrives through the model's changed() signal;
        // passing this as context ties the handler to the view's lifetime.
        QCoro::connect(m_model->pick(id, m_credentials.credentials()), this, [] {});
    });
    row->addWidget(m_apps);
    row->addStretch(1);
    m_spinner = PricingWidgets::spinner(card);
    row->addWidget(m_spinner);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), card);
    connect(m_refresh, &QPushButton::clicked, this, [this] { loadApps(true); });
    row->addWidget(m_refresh);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget *DistributionView::buildTiles(QWidget *parent) {
    // The order is fixed by use: syncTiles() addresses these by index, 0 for territories, 1 for
    // pricing and 2 for new regions. The symbols and tints of the last two are set again there.
    return PricingWidgets::tileStrip({{QStringLiteral("Available in"), QStringLiteral("checkmark.circle.fill"), Tint::green()},
                                      {QStringLiteral("Pricing"), QStringLiteral("gift.fill"), Tint::blue()},
                                      {QStringLiteral("Auto-add new"), QStringLiteral("plus.circle.fill"), Tint::green()}},
                                     m_tiles, parent);
}

QWidget *DistributionView::buildPricingCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 10, parent);
    auto *header = new QHBoxLayout;
    header->addWidget(iconText(QStringLiteral("dollarsign.circle.fill"), QStringLiteral("Pricing"), TextStyle::headline(), QColor(), card));
    header->addStretch(1);
    // The link has no address yet; sync() sets one once an app is selected and hides the link
    // otherwise.
    m_pricingLink = PricingWidgets::link(QStringLiteral("Open in App Store Connect"), card);
    header->addWidget(m_pricingLink);
    card->contentLayout()->addLayout(header);
    // Only this inner column is emptied and refilled by syncPricing(); the header and footer
    // around it stay.
    m_pricingBody = new QVBoxLayout;
    m_pricingBody->setSpacing(10);
    card->contentLayout()->addLayout(m_pricingBody);
    auto *footer = secondary(QStringLiteral("Read-only \u2014 set price tiers, schedule changes, and manage IAP pricing in App Store "
                                            "Connect. Customer price \u2192 developer proceeds, both in territory's local currency."),
                             TextStyle::caption(), card);
    footer->setWordWrap(true);
    card->contentLayout()->addWidget(footer);
    return card;
}

QWidget *DistributionView::buildTerritoryCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 10, parent);
    auto *header = new QHBoxLayout;
    header->addWidget(iconText(QStringLiteral("globe"), QStringLiteral("Territory availability"), TextStyle::headline(), QColor(), card));
    header->addStretch(1);
    m_territoryLink = PricingWidgets::link(QStringLiteral("Manage in App Store Connect"), card);
    header->addWidget(m_territoryLink);
    card->contentLayout()->addLayout(header);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    m_searchField = new QLineEdit(card);
    m_searchField->setPlaceholderText(QStringLiteral("Search ISO code or currency (e.g. USA, EUR)"));
    m_searchField->setClearButtonEnabled(true);
    // textChanged also fires for setText() and the clear button, so m_search follows the field
    // however it changes. Only the grid is brought up to date, since no other part depends on the
    // search.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        syncTerritories();
    });
    controls->addWidget(m_searchField, 1);
    auto *segments = new QWidget(card);
    segments->setFixedWidth(240);
    segments->setAccessibleName(QStringLiteral("Filter"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the one before.
    m_filter = new QButtonGroup(segments);
    for (const auto mode : DistributionModel::allFilterModes()) {
        auto *button = new QPushButton(DistributionModel::rawValue(mode), segments);
        button->setCheckable(true);
        button->setChecked(mode == m_filterMode);
        // The mode's integer value serves as the button's ID: idClicked turns it back into a mode,
        // and setFilterMode() finds the button by it.
        m_filter->addButton(button, int(mode));
        segmentRow->addWidget(button);
    }
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int id) { setFilterMode(Mode(id)); });
    controls->addWidget(segments);
    card->contentLayout()->addLayout(controls);
    card->contentLayout()->addWidget(divider(1, card));

    m_grid = new QWidget(card);
    // The layout installs itself on m_grid, and syncTerritories() reaches it through
    // m_grid->layout().
    new FlowLayout(m_grid, 8);
    card->contentLayout()->addWidget(m_grid);
    m_noMatch = secondary(QStringLiteral("No territories match."), TextStyle::callout(), card);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setMinimumHeight(60);
    card->contentLayout()->addWidget(m_noMatch);
    return card;
}

// The credentials are read at the moment of the call, so a retry after they were changed uses the
// new ones.
void DistributionView::loadApps(bool readAnew) {
    QCoro::connect(m_model->loadApps(m_credentials.credentials(), readAnew), this, [] {});
}

void DistributionView::setFilterMode(Mode mode) {
    m_filterMode = mode;
    // After a click the button is checked already; this line serves calls from code. setChecked()
    // doesn't emit idClicked, so the method isn't entered again.
    if (auto *button = m_filter->button(int(mode))) button->setChecked(true);
    syncTerritories();
}

// Goes through the field, whose textChanged handler stores the text and refilters, so field and
// m_search can't drift apart. Setting the text it already has emits nothing and changes nothing.
void DistributionView::setSearch(const QString &text) { m_searchField->setText(text); }

QList<ASCService::Territory> DistributionView::filteredTerritories() const {
    return DistributionModel::filteredTerritories(m_model->territories(), m_model->enabledTerritoryIDs(), m_filterMode, m_search);
}

// Derives what is shown from the current state of the watch and the model, not from which signal
// came, so it can run at any time and repeatedly.
void DistributionView::sync() {
    using State = CredentialsWatch::State;
    // Saved credentials whose key the keyring hasn't handed over yet are loading, not missing.
    const bool missing = m_watch->state() == State::missing;
    m_connectCard->setHidden(!missing);
    m_body->setHidden(missing);
    // No figures of an account not read yet, nor of a load that failed: only the line that says why.
    for (QWidget *part : std::as_const(m_figures)) part->setHidden(!m_watch->isReady() || !m_model->figuresLoaded());
    m_refresh->setEnabled(m_watch->isReady());
    syncApps();
    // One spinner stands for three kinds of work: the app list, the details of an app, and the
    // keyring handing over the key.
    m_spinner->setVisible(m_model->isLoadingApps() || m_model->isLoadingDetails() || m_watch->isReading());
    // The credentials come first: while they are being read or can't be read, their own text is
    // shown, and the model's status only counts after that.
    const auto status = m_watch->isReading()                    ? std::optional(CredentialsWatch::readingText())
                        : m_watch->state() == State::unreadable ? std::optional(m_watch->keyringError())
                                                                : m_model->status();
    m_statusCard->setHidden(!status);
    m_status->setText(status.value_or(QString()));
    // Retry repeats a load of the model, so it is offered only for a failed load with credentials
    // ready, not for a keyring error.
    m_retry->setVisible(m_watch->isReady() && m_model->loadFailed());
    const auto appID = m_model->selectedAppID();
    // Both links are optional: without one the label is hidden and keeps its former address, which
    // is replaced before it shows again.
    const auto pricing = DistributionModel::webLink(appID, QStringLiteral("pricing"));
    const auto availability = DistributionModel::webLink(appID, QStringLiteral("availability"));
    m_pricingLink->setVisible(bool(pricing));
    m_territoryLink->setVisible(bool(availability));
    if (pricing) PricingWidgets::setLink(m_pricingLink, QStringLiteral("Open in App Store Connect"), pricing->toString());
    if (availability) PricingWidgets::setLink(m_territoryLink, QStringLiteral("Manage in App Store Connect"), availability->toString());
    // The parts are refreshed even while hidden, so they are current when they appear.
    syncTiles();
    syncPricing();
    syncTerritories();
}

void DistributionView::syncApps() {
    const auto &apps = m_model->apps();
    // sync() runs on every change signal, so the picker is refilled only when the count, an ID, a
    // name or the order differs; the same apps in another order count as different.
    bool same = m_apps->count() == apps.size();
    for (int i = 0; same && i < apps.size(); ++i) {
        same = m_apps->itemData(i).toString() == apps[i].id && m_apps->itemText(i) == apps[i].name;
    }
    if (!same) {
        // Clearing and refilling move the current index, and the blocker keeps those passing
        // values from being signalled.
        const QSignalBlocker blocker(m_apps);
        m_apps->clear();
        for (const auto &app : apps) m_apps->addItem(app.name, app.id);
    }
    // findData() gives -1 for an ID the list doesn't hold, and index -1 leaves the picker without
    // a choice.
    const int index = m_apps->findData(m_model->selectedAppID().value_or(QString()));
    // The blocker above ended with its block, so the selection needs its own.
    const QSignalBlocker blocker(m_apps);
    m_apps->setCurrentIndex(index);
}

void DistributionView::syncTiles() {
    const auto enabled = m_model->enabledTerritoryIDs();
    // With 150 of 175 territories enabled, the tile reads "150 / 175".
    m_tiles[0].value->setText(CountText::of(enabled.size()) + QStringLiteral(" / ") + CountText::of(m_model->territories().size()));
    m_tiles[0].caption->setText(QStringLiteral("territories"));

    const auto &price = m_model->price();
    // isPaid has three states, and comparing with true treats an unset value as not paid. That
    // case is caught by unknown on the next line, so a price of unknown kind isn't shown as free.
    const bool paid = price && price->isPaid == true;
    const bool unknown = price && !price->isPaid;
    // The gift also stands when there is no price at all; the value and caption are then both
    // dashes.
    m_tiles[1].setTint(paid ? QStringLiteral("dollarsign.circle.fill") : unknown ? QStringLiteral("questionmark.circle.fill") : QStringLiteral("gift.fill"),
                       paid ? Tint::purple() : unknown ? TextStyle::secondary(palette()) : Tint::blue());
    m_tiles[1].value->setText(!price ? QStringLiteral("\u2014") : DistributionModel::pricingTileText(*price));
    m_tiles[1].caption->setText(price && price->baseTerritory ? QStringLiteral("Base: ") + *price->baseTerritory
                                                              : QStringLiteral("\u2014"));

    const auto &availability = m_model->availability();
    // Missing availability and an unset flag both read as "Off".
    const bool autoAdd = availability && availability->availableInNewTerritories.value_or(false);
    m_tiles[2].setTint(QStringLiteral("plus.circle.fill"), autoAdd ? Tint::green() : TextStyle::secondary(palette()));
    m_tiles[2].value->setText(autoAdd ? QStringLiteral("On") : QStringLiteral("Off"));
    m_tiles[2].caption->setText(QStringLiteral("New regions"));
}

// Builds the body anew on each call and collects the same words in lines, which pricingText()
// later returns. A text added to the card has to be added to lines as well, or the two differ.
void DistributionView::syncPricing() {
    AnalyticsWidgets::clear(m_pricingBody);
    // The new widgets get the link's parent as theirs, so no separate pointer to the card is kept.
    QWidget *card = m_pricingLink->parentWidget();
    const auto &price = m_model->price();
    QStringList lines;
    if (!price) {
        const QString none = QStringLiteral("No pricing info available.");
        m_pricingBody->addWidget(secondary(none, TextStyle::callout(), card));
        lines.append(none);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // The symbol takes the height of the large title font, so it grows and shrinks with that
        // font.
        const int size = QFontMetrics(TextStyle::largeTitle()).height();
        const bool paid = price->isPaid == true;
        // Paid gives the dollar sign and known to be free the gift; an isPaid without a value
        // gives the question mark.
        row->addWidget(PricingWidgets::symbolLabel(paid            ? QStringLiteral("dollarsign.circle.fill")
                                                   : price->isPaid ? QStringLiteral("gift.fill")
                                                                   : QStringLiteral("questionmark.circle.fill"),
                                                   paid ? Tint::purple() : price->isPaid ? Tint::green() : TextStyle::secondary(palette()),
                                                   size, card));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        const QString kind = DistributionModel::pricingKindText(*price);
        names->addWidget(text(kind, TextStyle::headline(), card));
        lines.append(kind);
        // Either line may be absent; one that is takes no room in the card and none in the
        // collected text.
        for (const auto &line : {DistributionModel::scheduleLine(*price), DistributionModel::unknownPriceLine(*price)}) {
            if (!line) continue;
            names->addWidget(secondary(*line, TextStyle::caption(), card));
            lines.append(*line);
        }
        row->addLayout(names);
        row->addStretch(1);
        m_pricingBody->addLayout(row);
        if (!price->pricePointSummaries.isEmpty()) {
            m_pricingBody->addWidget(divider(1, card));
            const QString heading = QStringLiteral("Current manual prices");
            m_pricingBody->addWidget(secondary(heading, TextStyle::semibold(TextStyle::caption()), card));
            lines.append(heading);
            auto *grid = new QWidget(card);
            auto *flow = new FlowLayout(grid, 8);
            for (const auto &summary : price->pricePointSummaries) {
                auto *entry = new GridEntry(180, grid);
                entry->row()->setSpacing(6);
                auto *territory = text(summary.territory, TextStyle::semibold(TextStyle::callout()), entry);
                // Equal widths for the territory codes let the prices start at the same place in
                // each entry.
                territory->setFixedWidth(56);
                entry->row()->addWidget(territory);
                // The text mirrors the entry and skips what is absent: USA with price 4.99 and
                // proceeds 3.49 gives "USA 4.99 → 3.49", and without a price "USA → 3.49".
                QString entryText = summary.territory;
                if (summary.customerPrice) {
                    entry->row()->addWidget(text(*summary.customerPrice, monospaceDigits(TextStyle::callout()), entry));
                    entryText += QLatin1Char(' ') + *summary.customerPrice;
                }
                // The stretch pushes the proceeds to the right edge, with or without a customer
                // price before them.
                entry->row()->addStretch(1);
                if (summary.proceeds) {
                    const QString proceeds = QStringLiteral("\u2192 ") + *summary.proceeds;
                    entry->row()->addWidget(secondary(proceeds, monospaceDigits(TextStyle::caption()), entry));
                    entryText += QLatin1Char(' ') + proceeds;
                }
                flow->addWidget(entry);
                lines.append(entryText);
            }
            m_pricingBody->addWidget(grid);
        }
    }
    m_pricingText = lines.join(QLatin1Char('\n'));
    // Qt doesn't show widgets at once when they join a parent already on screen, so this comes
    // last, when the rows are all in place.
    showItems(m_pricingBody);
}

// Runs on each search edit, filter change and sync(). It describes the wanted grid in a key and
// rebuilds the widgets only when that key differs from the grid's present one, which spares
// needless rebuilding.
void DistributionView::syncTerritories() {
    const auto territories = filteredTerritories();
    const auto enabled = m_model->enabledTerritoryIDs();
    QStringList entries;
    QString key;
    for (const auto &territory : territories) {
        QString entry = territory.id;
        if (territory.currency) entry += QLatin1Char(' ') + *territory.currency;
        entries.append(entry);
        // An enabled USA in USD adds "USA USD+" and a disabled one "USA USD-", each with a line
        // break. The sign is needed because a change of availability alters the symbol but not the
        // entry's text.
        key += entry + (enabled.contains(territory.id) ? QStringLiteral("+\n") : QStringLiteral("-\n"));
    }
    // The label and the entry list are set before the early return, so they are right even when
    // the grid is kept.
    m_noMatch->setVisible(territories.isEmpty());
    m_territoryEntries = entries;
    if (key == m_gridKey) return;
    m_gridKey = key;
    AnalyticsWidgets::clear(m_grid->layout());
    for (const auto &territory : territories) {
        auto *entry = new GridEntry(160, m_grid);
        const bool on = enabled.contains(territory.id);
        QColor off = TextStyle::secondary(palette());
        // A territory that is off gets its circle at half opacity, so the enabled ones stand out.
        off.setAlphaF(0.5);
        entry->row()->addWidget(PricingWidgets::symbolLabel(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                            on ? Tint::green() : off, 16, entry));
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        names->addWidget(text(territory.id, TextStyle::semibold(TextStyle::callout()), entry));
        // Entries without a currency keep the height of the others.
        names->addWidget(secondary(territory.currency.value_or(QStringLiteral(" ")), TextStyle::caption(), entry));
        entry->row()->addLayout(names);
        entry->row()->addStretch(1);
        m_grid->layout()->addWidget(entry);
    }
    showItems(m_grid->layout());
}

// isHidden() tells whether the widget itself was hidden, so the answer also holds before the view
// is on screen, when isVisible() would be false for everything.
bool DistributionView::showsConnectCard() const { return !m_connectCard->isHidden(); }
// The card decides, not the label: a hidden card means there is no status.
QString DistributionView::statusText() const { return m_statusCard->isHidden() ? QString() : m_status->text(); }
// The values come in the order of buildTiles(): territories, pricing, new regions.
QStringList DistributionView::tileValues() const {
    QStringList values;
    for (const auto &tile : m_tiles) values.append(tile.value->text());
    return values;
}
QStringList DistributionView::tileCaptions() const {
    QStringList captions;
    for (const auto &tile : m_tiles) captions.append(tile.caption->text());
    return captions;
}
// The text as syncPricing() last built it, one line per shown line or price entry, even while the
// card is hidden.
QString DistributionView::pricingText() const { return m_pricingText; }
// The entries that pass the search and filter, in grid order, such as "USA USD", or the ID alone
// for a territory without a currency.
QStringList DistributionView::territoryEntries() const { return m_territoryEntries; }
bool DistributionView::showsNoMatch() const { return !m_noMatch->isHidden(); }

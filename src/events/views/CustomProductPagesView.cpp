/*
 * Lists the Custom Product Pages of a chosen app, with buttons to copy a page's share URL, open
 * its editor or delete it; creating a page is left to App Store Connect in the browser. The
 * constructor builds the widgets, connects the model and the credentials watch, and then runs the
 * sync methods once. From then on user actions call the model, whose signals lead back to the sync
 * methods, and these redraw from the model's state. Loading, empty, error and rows share one area,
 * and syncList() decides which of them shows.
 */
#include "events/views/CustomProductPagesView.h"

#include "events/views/EventWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/RetryRow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using Page = CustomProductPagesModel::Page;

namespace {

// A row's panel: a rounded rectangle with a thin separator-coloured border.
class RowPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colours are taken from the palette at each paint, so the panel follows a change of
    // palette without being rebuilt. The outline is drawn half a pixel inside the widget so that
    // its edge isn't clipped: a panel of 200 by 60 is drawn from (0.5, 0.5) to (199.5, 59.5).
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        // Partly transparent, so what lies behind the panel still shows through.
        fill.setAlphaF(0.6);
        QColor border = palette().color(QPalette::Mid);
        border.setAlphaF(0.4);
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The state badge: the symbol in a 34-point circle of its colour.
QLabel *stateBadge(const QString &symbol, const QColor &color, QWidget *parent) {
    // The pixmap is made in device pixels and then marked with the ratio, so the drawing below can
    // keep to 34-point units and still be sharp. At a ratio of 2 it holds 68 by 68 pixels.
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(34, 34) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined contents. Cleared first, the corners outside the circle
    // stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 34, 34));
    // An 18-point symbol at offset 8 is centred in the circle: 8 + 18 + 8 = 34.
    SymbolIcon::icon(symbol, color).paint(&painter, QRect(8, 8, 18, 18));
    // The painter has to let go of the pixmap before the label gets it.
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(34, 34);
    // The drawn picture can't tell which symbol it holds, so the name stays readable as a property
    // of the label.
    label->setProperty("symbol", symbol);
    return label;
}

// The button has no text, so help serves twice: as the tooltip and as the name that assistive
// technology reads out.
QPushButton *iconButton(const QString &symbol, const QString &help, const QColor &color, QWidget *parent) {
    auto *button = new QPushButton(SymbolIcon::icon(symbol, color), QString(), parent);
    button->setFlat(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// Makes a card with its icon at the left and hands the inner layout back through row, where the
// caller adds the rest. row must not be null, as it is written without a check. The layout belongs
// to the card, so the caller must not delete it.
GlassCard *rowCard(const QString &symbol, const QColor &tint, QWidget *parent, QHBoxLayout **row) {
    auto *card = new GlassCard(14, parent);
    *row = new QHBoxLayout;
    (*row)->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(26, 26));
    (*row)->addWidget(icon, 0, Qt::AlignTop);
    card->contentLayout()->setContentsMargins(14, 14, 14, 14);
    card->contentLayout()->addLayout(*row);
    return card;
}

}

CustomProductPagesView::CustomProductPagesView(const ScreenEnvironment &environment, QWidget *parent)
    : CustomProductPagesView(CredentialsStore::shared(), ASCService::defaultBaseUrl(), *environment.clock, WebHosts{}, parent) {}

// The model and the watch are children of the view and are deleted with it. The whole page is
// built before the connects and syncs at the end, because the sync methods write to the widgets
// without checking for null.
CustomProductPagesView::CustomProductPagesView(CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, WebHosts hosts,
                                               QWidget *parent)
    : BackgroundGradient(parent), m_credentials(credentials),
      m_model(new CustomProductPagesModel(credentials, std::move(serviceUrl), clock, std::move(hosts), this)),
      m_watch(new CredentialsWatch(credentials, this)) {
    setObjectName(QStringLiteral("customProductPagesView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width and can't be scrolled sideways, so long texts have to
    // wrap and long names have to be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(1100);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(buildHeader(content));
    column->addWidget(buildCredentialsCard(content));

    // What needs an account sits in this one widget, so syncCredentials() can hide all of it with
    // a single call.
    m_connected = new QWidget(content);
    auto *connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(18);
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(10);
    auto *appLabel = new SymbolLabel(QStringLiteral("app.fill"), QStringLiteral("App"), m_connected);
    QFont semibold = TextStyle::callout();
    semibold.setWeight(QFont::DemiBold);
    appLabel->setTextFont(semibold);
    pickerRow->addWidget(appLabel);
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), m_connected);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setMaximumWidth(400);
    m_appPicker->setMinimumContentsLength(18);
    // activated reports only the user's own choice, so syncApps() can refill the picker without
    // selecting an app through this handler.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        QCoro::connect(m_model->selectApp(m_appPicker->itemData(index).toString()), this, [] {});
    });
    pickerRow->addWidget(m_appPicker, 1);
    pickerRow->addStretch(1);
    connected->addLayout(pickerRow);
    connected->addWidget(buildCreateCard(m_connected));

    // Serves the three cards below in turn. Each rowCard() call points it to the new card's
    // layout, so a card's widgets have to be added before the next card is made.
    QHBoxLayout *row = nullptr;
    m_loadingCard = rowCard(QStringLiteral("rectangle.stack.fill"), TextStyle::accent(palette()), m_connected, &row);
    m_loadingLabel = new QLabel(QStringLiteral("Loading Custom Product Pages\u2026"), m_loadingCard);
    m_loadingLabel->setWordWrap(true);
    row->addWidget(m_loadingLabel, 1);
    auto *spinner = new QProgressBar(m_loadingCard);
    // A range from 0 to 0 turns the bar into an endless busy indicator, as there is no progress to
    // measure.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    row->addWidget(spinner);
    connected->addWidget(m_loadingCard);

    m_emptyCard = rowCard(QStringLiteral("rectangle.stack"), TextStyle::secondary(palette()), m_connected, &row);
    auto *emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(6);
    auto *emptyTitle = new QLabel(QStringLiteral("No Custom Product Pages yet for this app"), m_emptyCard);
    emptyTitle->setFont(TextStyle::headline());
    emptyTexts->addWidget(emptyTitle);
    auto *emptyText = new QLabel(
        QStringLiteral("Spin one up with a name above. Apple allows up to 35 active CPPs per app — but the app needs at least one shipped App "
                       "Store release, and your ASC API key needs the App Manager or Admin role, before Apple lets the endpoint create new "
                       "pages. If Create returns 404, set the first CPP up in App Store Connect directly, then refresh."),
        m_emptyCard);
    emptyText->setWordWrap(true);
    TextStyle::makeSecondary(emptyText);
    emptyTexts->addWidget(emptyText);
    m_emptyLink = symbolButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open Custom Product Pages in ASC"), m_emptyCard);
    m_emptyLink->setFlat(true);
    // The URL is asked for at the click, so it fits the model's state at that moment; without one
    // nothing opens.
    connect(m_emptyLink, &QPushButton::clicked, this, [this] {
        if (const auto url = m_model->pagesURL()) QDesktopServices::openUrl(*url);
    });
    emptyTexts->addWidget(m_emptyLink, 0, Qt::AlignLeft);
    row->addLayout(emptyTexts, 1);
    connected->addWidget(m_emptyCard);

    m_errorCard = rowCard(QStringLiteral("exclamationmark.triangle.fill"), ListingColors::orange(palette()), m_connected, &row);
    auto *errorTexts = new QVBoxLayout;
    errorTexts->setSpacing(2);
    auto *errorTitle = new QLabel(QStringLiteral("Couldn't load CPPs"), m_errorCard);
    errorTitle->setFont(semibold);
    errorTexts->addWidget(errorTitle);
    m_errorText = EventWidgets::captionNote(QString(), m_errorCard);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorTexts->addWidget(m_errorText);
    row->addLayout(errorTexts, 1);
    m_retry = RetryRow::button(m_errorCard);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A keyring that failed to give the key is asked again; a failed load runs again.
        if (m_watch->state() == CredentialsWatch::State::unreadable) m_credentials.retryIfReadFailed();
        else QCoro::connect(m_model->reload(), this, [] {});
    });
    row->addWidget(m_retry);
    connected->addWidget(m_errorCard);

    // The rows have a container of their own, so syncList() can hide them together and empty their
    // layout without touching the cards around them.
    m_rows = new QWidget(m_connected);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    connected->addWidget(m_rows);

    m_status = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), m_connected);
    m_status->setTextFont(TextStyle::caption());
    m_status->setOutcomeLine();
    connected->addWidget(m_status);
    connected->addWidget(buildHelp(m_connected));
    column->addWidget(m_connected);
    column->addStretch(1);
    // Handed over only now, since a scroll area expects the layout to be in place when it takes a
    // widget.
    scroll->setWidget(content);

    // changed redraws what depends on the key, dropDue forgets the old account, and loadDue asks
    // for the list of apps.
    connect(m_watch, &CredentialsWatch::changed, this, &CustomProductPagesView::syncCredentials);
    connect(m_watch, &CredentialsWatch::dropDue, this, &CustomProductPagesView::dropAccount);
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadApps(), this, [] {}); });
    connect(m_model, &CustomProductPagesModel::appsChanged, this, &CustomProductPagesView::syncApps);
    connect(m_model, &CustomProductPagesModel::selectedAppChanged, this, &CustomProductPagesView::syncApps);
    connect(m_model, &CustomProductPagesModel::pagesChanged, this, &CustomProductPagesView::syncList);
    connect(m_model, &CustomProductPagesModel::loadStateChanged, this, &CustomProductPagesView::syncList);
    connect(m_model, &CustomProductPagesModel::statusMessageChanged, this, &CustomProductPagesView::syncStatus);
    // Only the buttons of the standing rows are switched, with no rebuild of the list. Rows made
    // in the meantime read the same flag in buildRow(), so old and new ones agree.
    connect(m_model, &CustomProductPagesModel::deletingChanged, this, [this] {
        for (auto *trash : std::as_const(m_deleteButtons))
            if (trash) trash->setEnabled(!m_model->isDeleting());
    });
    // The connects above report only later changes, so the widgets are brought in line with the
    // present state once by hand.
    syncCredentials();
    syncApps();
    syncList();
    syncStatus();
}

CustomProductPagesView::~CustomProductPagesView() = default;

// Builds the title with Refresh and a thin activity bar beside it. The header stands outside
// m_connected, so Refresh stays in view without credentials and is merely disabled by
// syncCredentials().
QWidget *CustomProductPagesView::buildHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Custom Product Pages"), header);
    title->setFont(TextStyle::largeTitle());
    texts->addWidget(title);
    auto *subtitle = new QLabel(
        QStringLiteral("Landing pages for ad campaigns and A/B tests. Each CPP gets its own URL with a <code>?ppid=</code> parameter — drop it "
                       "into your Apple Search Ads, Meta, TikTok, or Site Studio CTA links to track attribution and tailor the listing per "
                       "audience."),
        header);
    subtitle->setTextFormat(Qt::RichText);
    subtitle->setWordWrap(true);
    TextStyle::makeSecondary(subtitle);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *side = new QVBoxLayout;
    side->setSpacing(6);
    m_activity = new QProgressBar(header);
    m_activity->setRange(0, 0);
    m_activity->setTextVisible(false);
    m_activity->setFixedSize(60, 6);
    // Hidden until syncList() finds a load under way.
    m_activity->hide();
    side->addWidget(m_activity, 0, Qt::AlignRight);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), header);
    connect(m_refresh, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->reload(), this, [] {}); });
    side->addWidget(m_refresh);
    side->addStretch(1);
    row->addLayout(side);
    return header;
}

// Builds the card that syncCredentials() shows in place of m_connected while the credentials are
// missing, and keeps it in m_credentialsCard for that.
QWidget *CustomProductPagesView::buildCredentialsCard(QWidget *parent) {
    QHBoxLayout *row = nullptr;
    auto *card = rowCard(QStringLiteral("key.fill"), ListingColors::orange(palette()), parent, &row);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Connect App Store Connect first"), card);
    title->setFont(TextStyle::headline());
    texts->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Settings → App Store Connect → paste your API key. Tolvaren then lists every CPP across every app "
                                           "on the account."),
                            card);
    text->setWordWrap(true);
    TextStyle::makeSecondary(text);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    m_credentialsCard = card;
    return card;
}

// The button only opens the model's pages URL in the browser and sends nothing to the service
// itself. A page made there therefore appears here only after the list is loaded again. syncApps()
// hides the button while the model has no such URL.
QWidget *CustomProductPagesView::buildCreateCard(QWidget *parent) {
    QHBoxLayout *row = nullptr;
    auto *card = rowCard(QStringLiteral("plus.rectangle.on.rectangle"), TextStyle::accent(palette()), parent, &row);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Create a new Custom Product Page"), card);
    QFont semibold = TextStyle::callout();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    texts->addWidget(title);
    texts->addWidget(EventWidgets::captionNote(
        QStringLiteral("Apple requires per-version screenshots, app previews, and localized text for every CPP — Tolvaren sends you to the App "
                       "Store Connect editor where you set those up in one place, then lists the result here for one-click URL copy and ad "
                       "campaign use."),
        card));
    row->addLayout(texts, 1);
    m_create = symbolButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Create in ASC"), card);
    makeProminent(m_create);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (const auto url = m_model->pagesURL()) QDesktopServices::openUrl(*url);
    });
    row->addWidget(m_create, 0, Qt::AlignVCenter);
    return card;
}

// The text is fixed, so none of its widgets is kept in a member and no sync method touches it.
QWidget *CustomProductPagesView::buildHelp(QWidget *parent) {
    auto *card = new GlassCard(14, parent);
    card->contentLayout()->setContentsMargins(14, 14, 14, 14);
    card->contentLayout()->setSpacing(6);
    auto *label = new SymbolLabel(QStringLiteral("info.circle"), QStringLiteral("How CPPs work"), card);
    QFont bold = TextStyle::caption();
    bold.setBold(true);
    label->setTextFont(bold);
    label->setColor(TextStyle::secondary(palette()));
    card->contentLayout()->addWidget(label);
    auto *text = new QLabel(
        QStringLiteral("Apple allows 35 active Custom Product Pages per app. Each gets a versioned set of localizations + up to 10 screenshots + "
                       "optional app previews. Use them to A/B test a hero screenshot, run a seasonal campaign, or land a specific ad "
                       "audience on a tailored listing — Apple Search Ads, Apple Search Ads Advanced, and most third-party ad networks "
                       "accept the <code>?ppid=</code> URL. Conversion and impression data for each variant appears under ASC → Analytics → "
                       "Sources → Custom Product Pages."),
        card);
    // Set explicitly so that the code tag in the text is rendered and not printed.
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(TextStyle::caption());
    TextStyle::makeSecondary(text);
    card->contentLayout()->addWidget(text);
    return card;
}

// Builds one page's panel and appends one entry each to m_copyButtons and m_deleteButtons, so an
// index means the same row in both. The handlers capture the page or its URL by value and so don't
// depend on the model's list, which may be replaced while the row still stands.
QWidget *CustomProductPagesView::buildRow(const Page &page, QWidget *parent) {
    auto *panel = new RowPanel(parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    // One colour, derived from the page's raw state, tints both the badge and the state chip, so
    // the two match.
    const QColor color = EventWidgets::color(CustomProductPagesModel::stateTone(page.stateRaw), this);
    row->addWidget(stateBadge(CustomProductPagesModel::stateSymbol(page.stateRaw), color, panel), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    QFont semibold = TextStyle::callout();
    semibold.setWeight(QFont::DemiBold);
    // The page's name is cut with "…" to the room its row has, whole in the tooltip.
    auto *name = PlainLabel::eliding(page.name, semibold, panel);
    // The stretch gives the name the width that the chips leave over.
    first->addWidget(name, 1);
    first->addWidget(EventWidgets::chip(page.stateLabel(), color, 0.15, panel));
    if (page.visible) first->addWidget(EventWidgets::chip(QStringLiteral("Visible"), ListingColors::green(palette()), 0.15, panel));
    texts->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    QFont small = TextStyle::caption();
    // A little smaller than the caption font: 10 points become 9.2. The URL's fixed-width font
    // takes the same size further down, so both texts in the line match.
    small.setPointSizeF(small.pointSizeF() * 0.92);
    auto *locales = new SymbolLabel(QStringLiteral("globe"), CustomProductPagesModel::localesText(page.localizationCount), panel);
    locales->setTextFont(small);
    locales->setColor(TextStyle::secondary(palette()));
    second->addWidget(locales);
    // Asked for once, so the shown address and the copy button rest on the same answer: either
    // both are there or neither is.
    const auto share = m_model->shareURL(page);
    if (share) {
        auto *link = new SymbolLabel(QStringLiteral("link"), share->toString(), panel);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(small.pointSizeF());
        link->setTextFont(mono);
        // The link symbol in the accent tint, the address itself quieter.
        link->setColor(TextStyle::accent(palette()));
        TextStyle::setForeground(link->textLabel(), TextStyle::secondary(palette()));
        link->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        second->addWidget(link);
    }
    second->addStretch(1);
    texts->addLayout(second);
    row->addLayout(texts, 1);

    const QColor secondary = TextStyle::secondary(palette());
    if (share) {
        auto *copy = iconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy share URL with ?ppid"), secondary, panel);
        // A copy of its own for the handler, since share ends with this call.
        const QUrl url = *share;
        connect(copy, &QPushButton::clicked, this, [this, url] { copyShareURL(url); });
        row->addWidget(copy, 0, Qt::AlignVCenter);
        m_copyButtons.append(copy);
    } else {
        // Holds the row's place in the list. If the second of three pages has no share URL, the
        // list reads button, null, button, so whoever walks through it has to check for null.
        m_copyButtons.append(nullptr);
    }
    auto *open = iconButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open in App Store Connect"), secondary, panel);
    connect(open, &QPushButton::clicked, this, [this, page] { openInASC(page); });
    row->addWidget(open, 0, Qt::AlignVCenter);
    auto *trash = iconButton(QStringLiteral("trash"), QStringLiteral("Delete CPP"), ListingColors::red(palette()), panel);
    connect(trash, &QPushButton::clicked, this, [this, page] { confirmDelete(page); });
    // While a delete is sent or settles, no other is offered.
    trash->setEnabled(!m_model->isDeleting());
    row->addWidget(trash, 0, Qt::AlignVCenter);
    m_deleteButtons.append(trash);
    return panel;
}

// Runs when the watch says that the old account's data is due to go.
void CustomProductPagesView::dropAccount() {
    // The question names a page of the old account.
    if (m_confirmation) m_confirmation->close();
    // Comes last, so no question is left open about a page the model has already forgotten.
    m_model->clear();
}

// Reads the flag set on the card itself, which, unlike isVisible(), doesn't depend on the screen
// being shown.
bool CustomProductPagesView::showsCredentialsCard() const { return !m_credentialsCard->isHidden(); }

// Names what the list area shows, with the rows as the case that remains when no card is up.
// During a reload with pages already listed, the loading card is hidden and the answer stays
// "pages".
QString CustomProductPagesView::listArea() const {
    if (!m_loadingCard->isHidden()) return QStringLiteral("loading");
    if (!m_emptyCard->isHidden()) return QStringLiteral("empty");
    if (!m_errorCard->isHidden()) return QStringLiteral("error");
    return QStringLiteral("pages");
}

QString CustomProductPagesView::statusLine() const { return m_status->isHidden() ? QString() : m_status->text(); }

// Shows either the credentials card or m_connected, as both lines test for the missing state.
// syncList() has to follow, because an unreadable keyring appears there as an error and a key
// still being read changes the loading text.
void CustomProductPagesView::syncCredentials() {
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    // Saved credentials whose key the keyring is still reading show the loading card, not this one.
    m_credentialsCard->setHidden(state != State::missing);
    m_connected->setHidden(state == State::missing);
    m_refresh->setEnabled(state == State::ready);   // without an app to choose, it asks for the app list again
    syncList();
}

// Refills the picker from the model, names as text and IDs as item data, and sets the model's
// choice again, which clear() has lost.
void CustomProductPagesView::syncApps() {
    // Signals stay blocked until the method returns, so no listener sees the emptied or
    // half-filled picker.
    const QSignalBlocker blocker(m_appPicker);
    m_appPicker->clear();
    for (const auto &app : m_model->apps()) m_appPicker->addItem(app.name, app.id);
    const auto selected = m_model->selectedApp();
    // The index is set even without a choice: a combo box makes the first item added to it
    // current, and -1 takes that back. findData() also gives -1 for an ID that isn't in the list.
    m_appPicker->setCurrentIndex(selected ? m_appPicker->findData(selected->id) : -1);
    // Both buttons open the same pages URL, so they come and go together with it.
    m_create->setVisible(m_model->pagesURL().has_value());
    m_emptyLink->setVisible(m_model->pagesURL().has_value());
}

// Turns the load state into the visible cards and rebuilds the rows. A keyring that can't be read
// overrides the model's state and shows as an error, and idle shows the loading card like a first
// load. Loading without pages shows that card; loading with pages keeps the rows and shows only
// the activity bar in the header.
void CustomProductPagesView::syncList() {
    using State = CustomProductPagesModel::LoadState;
    const bool unreadable = m_watch->state() == CredentialsWatch::State::unreadable;
    const State state = unreadable ? State::error : m_model->loadState();
    const bool hasPages = !m_model->pages().isEmpty();
    m_activity->setVisible(state == State::loading);
    m_loadingCard->setVisible(state == State::idle || (state == State::loading && !hasPages));
    // Until the keyring hands over the key, the card says that is what it waits for.
    m_loadingLabel->setText(m_watch->isReading() ? CredentialsWatch::readingText() : QStringLiteral("Loading Custom Product Pages\u2026"));
    m_emptyCard->setVisible(state == State::ok && !hasPages);
    m_errorCard->setVisible(state == State::error);
    m_errorText->setText(unreadable ? m_watch->keyringError() : m_model->loadError());
    // After an error the rows are hidden even if the model still holds pages, so the error card
    // doesn't stand beside a list that may be out of date.
    const bool showRows = hasPages && (state == State::ok || state == State::loading);
    m_rows->setVisible(showRows);
    // Emptied before the old rows go, so the handler of deletingChanged can't reach a button that
    // is on its way out.
    m_copyButtons.clear();
    m_deleteButtons.clear();
    while (auto *item = m_rowsLayout->takeAt(0)) {
        // The row may hold the very button whose click is being handled, so it is only queued for
        // deletion. The layout item belongs to the caller once it is taken out and can go at once.
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // With no rows to show, both button lists stay empty, which matches the hidden container.
    if (!showRows) return;
    for (const auto &page : m_model->pages()) m_rowsLayout->addWidget(buildRow(page, m_rows));
}

void CustomProductPagesView::syncStatus() {
    const QString text = m_model->statusMessage();
    // A new line tells how a delete (confirmed in a question, its row gone) ended: it comes into view with the focus.
    // Not the end of a watch, which no press asked for just then: the page stays where the user has it.
    const bool news = isVisible() && !text.isEmpty() && !m_model->statusFromWatch() && (m_status->isHidden() || text != m_status->text());
    // news is settled before this point, because it compares the message with the old text and
    // hidden flag that are overwritten here. The same message twice in a row is brought into view
    // once, unless the line was hidden in between.
    m_status->setHidden(text.isEmpty());
    m_status->setText(text);
    // A result is green with a check, a failure or doubt orange with a warning; what is under way and notes are neither.
    using Kind = CustomProductPagesModel::StatusKind;
    // There is no default case, so a kind added later would keep the symbol and colour of the
    // message before it until it gets a case of its own.
    switch (m_model->statusKind()) {
    case Kind::success:
        m_status->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_status->setColor(ListingColors::green(palette()));
        break;
    case Kind::progress:
        m_status->setSymbol(QStringLiteral("hourglass"));
        m_status->setColor(TextStyle::secondary(palette()));
        break;
    case Kind::note:
        m_status->setSymbol(QStringLiteral("info.circle"));
        m_status->setColor(TextStyle::secondary(palette()));
        break;
    case Kind::failure:
        m_status->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_status->setColor(ListingColors::orange(palette()));
        break;
    }
    // Comes last, when the line is shown and has its final text, symbol and colour.
    if (news) OutcomeLine::reveal(m_status, m_status->textLabel(), this);
}

// The note goes through the model and not straight into m_status, where the next syncStatus()
// would overwrite it with the model's own message.
void CustomProductPagesView::copyShareURL(const QUrl &url) {
    QGuiApplication::clipboard()->setText(url.toString());
    m_model->flash(QStringLiteral("URL copied"));
}

// Does nothing if the model has no editor URL for the page.
void CustomProductPagesView::openInASC(const Page &page) {
    if (const auto url = m_model->editorURL(page)) QDesktopServices::openUrl(*url);
}

// Allows one question at a time, and none while a delete is under way. The page is set as the
// model's delete target before the question opens, and a yes sends the delete with a copy of the
// page, so it doesn't matter whether the row still exists by then.
void CustomProductPagesView::confirmDelete(const Page &page) {
    if (m_confirmation || m_model->isDeleting()) return;
    m_model->setDeleteTarget(page);
    const EventVocabulary::Confirmation question{CustomProductPagesModel::deleteTitle(), CustomProductPagesModel::deleteMessage(page),
                                                 QStringLiteral("Delete")};
    m_confirmation = EventWidgets::ask(this, question, [this, page] { QCoro::connect(m_model->deletePage(page), this, [] {}); });
    // A question turned down takes back the target set above, so the model doesn't keep pointing
    // to a page that nobody agreed to delete. A target that is already gone is left alone.
    connect(m_confirmation, &QMessageBox::rejected, this, [this] {
        if (m_model->deleteTarget()) m_model->setDeleteTarget(std::nullopt);
    });
}

QMessageBox *CustomProductPagesView::deleteConfirmation() const { return m_confirmation; }

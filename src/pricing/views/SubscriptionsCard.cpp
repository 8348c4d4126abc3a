/*
 * Draws a foldable dashboard section with the figures of the latest subscription report, and keeps
 * no report state of its own: what it shows is read from the model. The credentials watch says
 * when to load or to drop old figures, the model does the loading, and the change signals of both
 * end in one sync. That sync updates the header widgets, which are built once, and then throws
 * away and rebuilds the body for the model's current status. While the body is rebuilt, its texts
 * are also recorded in plain string lists, which the accessors at the end hand out without walking
 * the widgets.
 */
#include "pricing/views/SubscriptionsCard.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "pricing/PricingText.h"
#include "pricing/views/PricingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/TextStyle.h"
#include "ui/views/AppShortcuts.h"
#include "ui/LiveStatsModel.h"
#include "ui/views/RetryRow.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "platform/CountText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace AnalyticsWidgets;
using Status = SubscriptionsCardModel::Status;

namespace {

// The font is taken by value, so the caller's font keeps its weight and a shared text style can be
// passed in directly.
QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// A row of labels that reacts to clicks over its whole rectangle, and to Space when focused.
class RowButton final : public QAbstractButton {
public:
    // Tab focus alone means a mouse click folds the card without moving focus to the row, so the
    // outline drawn below shows up for keyboard users and not after each click.
    explicit RowButton(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // The button's size comes from the labels laid out inside it. Before a layout is set the hint
    // is an invalid size, which gives a parent layout nothing to go by.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // QAbstractButton leaves painting to its subclasses. The labels inside draw themselves, so
    // just the focus outline is left to draw here.
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        QColor focus = palette().color(QPalette::Highlight);
        focus.setAlphaF(0.5);
        painter.setPen(focus);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height. For a row 100 wide the right edge would land on x = 100, outside the widget;
        // taking one off puts it on x = 99.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// An error only Settings mends: no vendor number, or one App Store Connect refuses (or a key that may not read it).
bool settingsMend(const SubscriptionsCardModel &model) {
    // Does not look at the load status itself: callers ask it together with an error status, or
    // while building the error card. The refresh button, the error card's button and retryHelps
    // share this test so that they agree.
    return model.vendorNumberMissing() || model.refusal() == LiveStatsModel::ReportRefusal::settings;
}

// Each table row has its own layout, so nothing lines the columns up but this fixed width. The
// header and the rows must pass the same widths and keep the same side margins.
QLabel *numberCell(const QString &value, const QFont &font, int width, QWidget *parent) {
    auto *label = text(value, font, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}


}

SubscriptionsCard::SubscriptionsCard(QWidget *parent) : SubscriptionsCard(CredentialsStore::shared(), {}, parent) {}

// The store is kept by reference and read again at each load and each sync, so it has to outlive
// the card. The model is a child of the card and goes with it.
SubscriptionsCard::SubscriptionsCard(CredentialsStore &credentials, SubscriptionsCardModel::Options options, QWidget *parent)
    : QWidget(parent), m_credentials(credentials), m_model(new SubscriptionsCardModel(std::move(options), this)),
      m_watch(new CredentialsWatch(credentials, this, CredentialsWatch::Loads::oncePerAccount, CredentialsWatch::Follows::vendorNumberToo)) {
    setObjectName(QStringLiteral("subscriptionsCard"));
    // Has to come before the first sync, which uses the chevron, spinner, date and refresh button
    // without checking them for null.
    build();
    connect(m_model, &SubscriptionsCardModel::changed, this, &SubscriptionsCard::sync);
    connect(m_watch, &CredentialsWatch::changed, this, &SubscriptionsCard::sync);
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &SubscriptionsCardModel::clear);
    // At the end of the wait it was refused for, the card reads again, as Home does then.
    connect(m_model, &SubscriptionsCardModel::waitEnded, this, [this] {
        // A wait can end when there is nothing to mend, for instance with figures already on
        // screen. The card reads again just when the watch is ready and the last result is still
        // an error.
        if (m_watch->isReady() && m_model->status() == SubscriptionsCardModel::Status::error) refresh();
    });
    // The credentials are fetched when the signal arrives, not when it is connected, so a changed
    // account is loaded with its own key. Nothing waits for the task: the empty callback is tied
    // to the card's lifetime, and the outcome is picked up from the model in sync.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->load(true, m_credentials.credentials()), this, [] {}); });
    sync();
}

SubscriptionsCard::~SubscriptionsCard() = default;

// Runs once, from the constructor. The header made here stays for the card's whole life; the body
// layout starts empty and is refilled by rebuildBody.
void SubscriptionsCard::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_fold = new RowButton(this);
    // The title is a label inside the button and the button has no text of its own, so a screen
    // reader needs the name set here.
    m_fold->setAccessibleName(QStringLiteral("Subscriptions"));
    auto *foldRow = new QHBoxLayout(m_fold);
    foldRow->setContentsMargins(0, 0, 0, 0);
    foldRow->setSpacing(6);
    m_chevron = new QLabel(m_fold);
    foldRow->addWidget(m_chevron);
    // The symbol is sized by the line height of the title font, so the two stay in proportion when
    // the font changes.
    const int titleSize = QFontMetrics(TextStyle::headline()).height();
    foldRow->addWidget(PricingWidgets::symbolLabel(QStringLiteral("repeat.circle.fill"), TextStyle::accent(palette()), titleSize, m_fold));
    foldRow->addWidget(text(QStringLiteral("Subscriptions"), TextStyle::headline(), m_fold));
    connect(m_fold, &QAbstractButton::clicked, this, &SubscriptionsCard::pressFold);
    header->addWidget(m_fold);
    header->addStretch(1);
    m_spinner = PricingWidgets::spinner(this);
    header->addWidget(m_spinner);
    QColor tertiary = TextStyle::secondary(palette());
    tertiary.setAlphaF(0.7);
    // Created without text: sync fills it in once there is a snapshot and hides it until then.
    m_date = tinted(QString(), TextStyle::caption(), tertiary, this);
    header->addWidget(m_date);
    m_refresh = new QToolButton(this);
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(PricingWidgets::symbol(QStringLiteral("arrow.clockwise"), TextStyle::secondary(palette())));
    m_refresh->setToolTip(QStringLiteral("Refresh from App Store Connect"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh from App Store Connect"));
    connect(m_refresh, &QToolButton::clicked, this, &SubscriptionsCard::refresh);
    header->addWidget(m_refresh);
    column->addLayout(header);
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    column->addLayout(m_body);
    // When the parent gives the card more height than it needs, this stretch takes the excess and
    // the header and body stay at the top.
    column->addStretch(1);
}

void SubscriptionsCard::refresh() { QCoro::connect(m_model->load(true, m_credentials.credentials()), this, [] {}); }

// Mirrors the choice of button in errorCard: true in the cases where that card offers Retry. A new
// reason to withhold Retry has to be added in both places.
bool SubscriptionsCard::retryHelps() const {
    return m_model->status() == SubscriptionsCardModel::Status::error && !m_model->waitHolds() && !settingsMend(*m_model) &&
           m_model->refusal() == LiveStatsModel::ReportRefusal::none;
}

// The fold state lives in the model. The card keeps no copy, and the chevron and body follow when
// sync reads it back.
void SubscriptionsCard::pressFold() { m_model->setCollapsed(!m_model->collapsed()); }

void SubscriptionsCard::pressShowAll() { m_model->setShowAllRows(!m_model->showAllRows()); }

// Reads everything afresh and depends on no earlier call, so any signal may trigger it, in any
// order and more than once.
void SubscriptionsCard::sync() {
    const bool visible = m_model->isVisible(m_credentials.credentials());
    // Hidden, the card takes no space: its parent's layout skips it.
    setVisible(visible);
    const bool collapsed = m_model->collapsed();
    const int size = QFontMetrics(TextStyle::caption()).height();
    m_chevron->setPixmap(PricingWidgets::symbol(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                                TextStyle::secondary(palette()))
                             .pixmap(size, size));
    // The header spinner is tied to loading alone. In the idle state the body already shows the
    // loading card while this spinner stays hidden.
    m_spinner->setVisible(m_model->status() == Status::loading);
    // While a wait App Store Connect asked for holds, a refresh could send nothing either: it is
    // off until the wait ends, when the card says it is over and offers Retry again.
    const bool waits = m_model->waitHolds();
    // A vendor number missing or refused is mended in Settings only: a refresh would send the same
    // number again. It is off, saying what to check, until the credentials change and the card reads.
    // (An agreement accepted on the website changes nothing here: the refresh stays, to read once it is.)
    const bool settingsOnly = m_model->status() == Status::error && settingsMend(*m_model);
    m_refresh->setEnabled(!waits && !settingsOnly);
    // A wait takes precedence over the Settings case. For the latter just the first line is used:
    // a refusal's text is "what to do", a line break, then the server's words, and section(…, 0,
    // 0) keeps the part before the break.
    m_refresh->setToolTip(waits          ? m_model->errorText()
                          : settingsOnly ? errorText().section(QLatin1Char('\n'), 0, 0)
                                         : QStringLiteral("Refresh from App Store Connect"));
    const auto &snapshot = m_model->snapshot();
    // Depends on the snapshot and not on the status, so the date stays for as long as the model
    // holds figures, even when the body is folded.
    m_date->setVisible(bool(snapshot));
    if (snapshot) {
        // The report date is a point in time, and which day it falls on depends on the zone. At
        // 05:00 UTC on the 2nd it is still the 1st in Los Angeles, so converting to the reader's
        // local zone could name the wrong report day.
        m_date->setText(QStringLiteral("As of ") +
                        PricingText::abbreviatedDate(snapshot->reportDate.toTimeZone(QTimeZone(QByteArrayLiteral("America/Los_Angeles"))).date()));
    }
    rebuildBody();
}

void SubscriptionsCard::rebuildBody() {
    // The old widgets and the texts recorded from them are dropped together. If one of these
    // resets were left out, an accessor would go on reporting a body that is no longer there, or
    // the lists would grow with each rebuild.
    AnalyticsWidgets::clear(m_body);
    m_tileValues.clear();
    m_productNames.clear();
    m_productLines.clear();
    m_showAllText.clear();
    m_dividers = 0;
    m_bodyKind.clear();
    // Folded, the body stays empty and so does the recorded kind; the header is left as sync set
    // it.
    if (m_model->collapsed()) return;
    switch (m_model->status()) {
    // Idle means no load has begun yet. It shows the same card as loading, so the body does not
    // change when the load starts.
    case Status::idle:
    case Status::loading:
        m_bodyKind = QStringLiteral("loading");
        m_body->addWidget(loadingCard());
        break;
    case Status::ok:
        // figures() dereferences the snapshot, so an ok status without one must stop here and
        // leave the body empty.
        if (!m_model->snapshot()) break;
        m_bodyKind = QStringLiteral("figures");
        m_body->addWidget(figures());
        break;
    case Status::error:
        m_bodyKind = QStringLiteral("error");
        m_body->addWidget(errorCard());
        break;
    case Status::empty:
        break;
    }
    showItems(m_body);
}

QWidget *SubscriptionsCard::loadingCard() {
    auto *card = new GlassCard(14, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(12, 12, 12, 12);
    const int size = QFontMetrics(TextStyle::title2()).height();
    row->addWidget(PricingWidgets::symbolLabel(QStringLiteral("repeat.circle.fill"), TextStyle::accent(palette()), size, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(QStringLiteral("Loading the latest subscriber snapshot\u2026"), TextStyle::callout(), card));
    texts->addWidget(secondary(QStringLiteral("Apple publishes daily SUBSCRIPTION reports the morning after."), TextStyle::caption(), card));
    row->addLayout(texts, 1);
    row->addWidget(PricingWidgets::spinner(card));
    card->contentLayout()->addLayout(row);
    return card;
}

// Lays out an icon, the message and at most one button: Open Settings, Retry, or none while a wait
// holds or an agreement has to be accepted first.
QWidget *SubscriptionsCard::errorCard() {
    auto *card = new GlassCard(14, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(12, 12, 12, 12);
    const int size = QFontMetrics(TextStyle::title2()).height();
    row->addWidget(PricingWidgets::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), Tint::orange(), size, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(QStringLiteral("Couldn't load subscription report"), weighted(TextStyle::callout(), QFont::DemiBold), card));
    auto *message = PlainLabel::wrapping(errorText(), TextStyle::caption(), card, true);   // App Store Connect's words, runs without spaces too
    // The whole message, in the lines it needs.
    message->setWordWrap(true);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    if (settingsMend(*m_model)) {
        // Without a vendor number, or with one App Store Connect refuses, nothing is read: only Settings
        // helps, not another try of the same number.
        auto *settings = new QPushButton(QStringLiteral("Open Settings"), card);
        settings->setObjectName(QStringLiteral("openSettings"));
        settings->setFlat(true);
        // In a dialog, an auto-default button can be pressed by the Enter key; this one should
        // open the settings on a deliberate press.
        settings->setAutoDefault(false);
        // The vendor number is entered on the App Store Connect tab.
        connect(settings, &QPushButton::clicked, this, [this] {
            // The callback is looked up at the click, so it may be set after this card was built.
            if (m_openSettingsTab) m_openSettingsTab(QStringLiteral("App Store Connect"));
            else AppShortcuts::openSettings();
        });
        row->addWidget(settings);
    } else if (!m_model->waitHolds() && m_model->refusal() == LiveStatsModel::ReportRefusal::none) {
        // While a wait App Store Connect asked for holds, a Retry could send nothing: none is offered until it ends.
        // Nor for an agreement to accept: the same request would be refused the same way until it is.
        auto *retry = RetryRow::button(card);
        connect(retry, &QPushButton::clicked, this, &SubscriptionsCard::refresh);
        row->addWidget(retry);
    }
    card->contentLayout()->addLayout(row);
    return card;
}

// Needs a snapshot in the model, which rebuildBody checks first. Values are turned into text right
// away, and the widgets keep no reference to the snapshot.
QWidget *SubscriptionsCard::figures() {
    auto *area = new QWidget(this);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto &snapshot = *m_model->snapshot();
    // Empty when there is no estimate to give. The tile then shows a dash, which is not the same
    // as an estimate of zero.
    const auto mrr = m_model->mrrUSD();
    struct TileSpec {
        QString symbol;
        QColor tint;
        QString label, value, tip;
    };
    // The order here is the order on screen and also that of tileValues(): MRR, active paid, free
    // trial, at risk.
    const QList<TileSpec> faces{
        {QStringLiteral("dollarsign.circle.fill"), Tint::green(), QStringLiteral("MRR (est.)"),
         mrr ? SubscriptionsCardModel::formatMRR(*mrr) : QStringLiteral("\u2014"),
         QStringLiteral("Estimated monthly recurring revenue, normalised across yearly / monthly / weekly periods. Based on Apple's "
                        "reported developer proceeds (median per row) \u00D7 active standard-price subscribers.")},
        {QStringLiteral("person.2.fill"), Tint::blue(), QStringLiteral("Active paid"),
         SubscriptionsCardModel::formatCount(snapshot.totalActiveStandard()),
         QStringLiteral("Subscribers paying the standard price \u2014 the most reliable health number.")},
        {QStringLiteral("gift.fill"), Tint::purple(), QStringLiteral("In free trial"),
         SubscriptionsCardModel::formatCount(snapshot.totalFreeTrial()),
         QStringLiteral("Subscribers currently inside a free-trial introductory offer. Conversion to paid is the key downstream metric.")},
        {QStringLiteral("exclamationmark.triangle.fill"), Tint::orange(), QStringLiteral("At risk"),
         SubscriptionsCardModel::formatCount(snapshot.totalAtRisk()),
         QStringLiteral("Subscribers in billing retry or grace period. Most don't recover \u2014 treat this as upcoming involuntary churn.")},
    };
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const auto &face : faces) {
        auto *card = new GlassCard(14, area);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        card->contentLayout()->setContentsMargins(10, 10, 10, 10);
        card->contentLayout()->setSpacing(6);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        const int size = QFontMetrics(TextStyle::callout()).height();
        line->addWidget(PricingWidgets::symbolLabel(face.symbol, face.tint, size, card));
        line->addWidget(secondary(face.label, weighted(TextStyle::caption(), QFont::Bold), card));
        line->addStretch(1);
        card->contentLayout()->addLayout(line);
        card->contentLayout()->addWidget(text(face.value, monospaceDigits(weighted(TextStyle::title2(), QFont::Bold)), card));
        QString tip = face.tip;
        // The tile is recognised by its label, so a new wording has to be changed in both places
        // or the note on excluded rows drops out of the tooltip.
        if (face.label == QStringLiteral("MRR (est.)") && !m_model->exclusionNote().isEmpty()) tip += QLatin1Char('\n') + m_model->exclusionNote();
        card->setToolTip(tip);
        // The equal stretch, together with the expanding size policy, shares the width evenly
        // between the tiles whatever the length of their values.
        tiles->addWidget(card, 1);
        m_tileValues.append(face.value);
    }
    column->addLayout(tiles);
    // A snapshot without rows still gets its tiles and footnote, just no table; the product lists
    // and the show-all text then stay empty.
    if (!snapshot.rows.isEmpty()) column->addWidget(productTable(area));
    // The same note as in the MRR tooltip, repeated in plain sight because a tooltip is easily
    // missed.
    if (!m_model->exclusionNote().isEmpty()) {
        auto *note = tinted(m_model->exclusionNote(), TextStyle::caption(), Tint::orange(), area);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    QColor tertiary = TextStyle::secondary(palette());
    tertiary.setAlphaF(0.7);
    auto *footnote = tinted(QStringLiteral("MRR is estimated from Apple's reported developer proceeds (median per country) \u00D7 active "
                                           "standard-price subscribers, normalised to one month. Real proceeds vary by FX and price "
                                           "tier mix. Snapshot reflects Apple's latest published daily report."),
                            TextStyle::caption(), tertiary, area);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    return area;
}

// Builds the column titles, the rows the model currently displays, and below them a button when
// there are more rows than the short list holds.
QWidget *SubscriptionsCard::productTable(QWidget *parent) {
    auto *panel = new PricingWidgets::Panel(12, parent);
    panel->setBorder(true);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    const QFont headerFont = weighted(TextStyle::caption(), QFont::Bold);
    header->addWidget(secondary(QStringLiteral("PRODUCT"), headerFont, panel));
    header->addStretch(1);
    // These widths are repeated in productRow (64, 56, 96) and must change together with them, or
    // the titles no longer stand over their numbers. The first entry spells out the pair type; the
    // others take it over.
    for (const auto &[title, width] : {std::pair{QStringLiteral("ACTIVE"), 64}, {QStringLiteral("TRIAL"), 56}, {QStringLiteral("MRR (EST.)"), 96}}) {
        auto *label = numberCell(title, headerFont, width, panel);
        TextStyle::makeSecondary(label);
        header->addWidget(label);
    }
    column->addLayout(header);
    const auto rows = m_model->displayedRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        column->addWidget(productRow(rows[i], panel));
        // Dividers go between rows and not after the last: five rows get four, a single row none.
        if (i + 1 < rows.size()) {
            column->addWidget(divider(0.4, panel));
            ++m_dividers;
        }
    }
    // Counts the model's whole list, not the displayed part. Otherwise the button would depend on
    // what is currently unfolded; this way it stays after showing everything and offers the way
    // back. With exactly topRows rows there is no button.
    const auto total = m_model->rows().size();
    if (total > SubscriptionsCardModel::topRows) {
        m_showAllText = m_model->showAllRows() ? QStringLiteral("Show top 5") : QStringLiteral("Show all ") + CountText::of(total);
        auto *button = new QPushButton(m_showAllText, panel);
        button->setFlat(true);
        button->setFont(weighted(TextStyle::caption(), QFont::DemiBold));
        connect(button, &QPushButton::clicked, this, [this] {
            // The press can lead to a rebuild that clears this very table, button included.
            // Queued, it runs from the event loop after the button has finished handling its
            // click.
            QMetaObject::invokeMethod(this, &SubscriptionsCard::pressShowAll, Qt::QueuedConnection);
        });
        column->addWidget(button);
    }
    return panel;
}

// Besides building the widget it records the row's name and detail line, so it should be called
// once per displayed row, in display order.
QWidget *SubscriptionsCard::productRow(const SubscriptionsCardModel::Row &row, QWidget *parent) {
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    // The product's and its app's names come from the report: however long, they are cut with "…"
    // (whole in the tooltip) and leave the row, the card and Home as wide as the page.
    names->addWidget(PlainLabel::eliding(row.name(), weighted(TextStyle::callout(), QFont::DemiBold), line));
    auto *detail = new QHBoxLayout;
    detail->setSpacing(6);
    QColor tertiary = TextStyle::secondary(palette());
    tertiary.setAlphaF(0.7);
    // Collects the same pieces as the labels on the detail line. With the app "Notes", the
    // duration "1 Month" and 3 subscribers at risk, the recorded line reads "Notes · 1 Month · 3
    // at risk".
    QStringList parts{row.row.appName};
    auto *app = PlainLabel::eliding(row.row.appName, TextStyle::caption(), line);
    TextStyle::makeSecondary(app);
    detail->addWidget(app);
    // The separating dot belongs to the part after it, so a missing duration leaves neither a gap
    // nor a doubled dot.
    if (!row.row.duration.isEmpty()) {
        detail->addWidget(tinted(QStringLiteral("\u00B7"), TextStyle::caption(), tertiary, line));
        detail->addWidget(tinted(row.row.duration, TextStyle::caption(), tertiary, line));
        parts << QStringLiteral("\u00B7") << row.row.duration;
    }
    if (row.atRisk() > 0) {
        const QString risk = CountText::of(row.atRisk()) + QStringLiteral(" at risk");
        detail->addWidget(tinted(QStringLiteral("\u00B7"), TextStyle::caption(), tertiary, line));
        detail->addWidget(tinted(risk, weighted(TextStyle::caption(), QFont::DemiBold), Tint::orange(), line));
        parts << QStringLiteral("\u00B7") << risk;
    }
    detail->addStretch(1);
    names->addLayout(detail);
    // The names take the width that the fixed number cells leave over, which keeps the numbers at
    // the right edge under their titles.
    layout->addLayout(names, 1);
    layout->addWidget(numberCell(SubscriptionsCardModel::formatCount(row.row.activeStandard), monospaceDigits(TextStyle::callout()), 64, line));
    auto *trial = numberCell(SubscriptionsCardModel::formatCount(row.row.activeFreeTrial), monospaceDigits(TextStyle::callout()), 56, line);
    TextStyle::makeSecondary(trial);
    layout->addWidget(trial);
    // A row without a monthly amount shows a dash, so it is not mistaken for a product that earns
    // nothing.
    layout->addWidget(numberCell(row.monthlyUSD ? SubscriptionsCardModel::formatMRR(*row.monthlyUSD) : QStringLiteral("\u2014"),
                             monospaceDigits(weighted(TextStyle::callout(), QFont::DemiBold)), 96, line));
    // Both lists grow together, so the same index in productNames() and productLines() means the
    // same row.
    m_productNames.append(row.name());
    m_productLines.append(parts.join(QLatin1Char(' ')));
    return line;
}

// isHidden() tells whether the label itself was hidden, while isVisible() would also be false
// whenever the window is not on screen. The check is needed because sync hides the date without
// erasing its old text.
QString SubscriptionsCard::dateText() const { return m_date->isHidden() ? QString() : m_date->text(); }
bool SubscriptionsCard::showsSpinner() const { return !m_spinner->isHidden(); }
QString SubscriptionsCard::bodyKind() const { return m_bodyKind; }
QStringList SubscriptionsCard::tileValues() const { return m_tileValues; }
QStringList SubscriptionsCard::productNames() const { return m_productNames; }
QStringList SubscriptionsCard::productLines() const { return m_productLines; }
QString SubscriptionsCard::showAllText() const { return m_showAllText; }
// Picks the first case that fits: a stored vendor number that was refused, then a refused report,
// then the model's own message. The error card shows the result in full; the refresh tooltip takes
// its first line, so in a refusal the advice has to stay ahead of the line break.
QString SubscriptionsCard::errorText() const {
    // A vendor number is stored, but refused: the one to fix, not one to add.
    const QString vendor = QStringLiteral("Vendor Number");
    // The model gives the same hint whether the number is missing or was refused. The store's list
    // of refused fields, searched by the field's title, tells the two apart.
    if (m_model->errorText() == SubscriptionsCardModel::vendorNumberHint() && m_credentials.refusedFields().contains(vendor))
        return CredentialsStore::fixInSettingsText({vendor});
    // A report refused: what to do and where first, then App Store Connect's words.
    if (const auto refusal = m_model->refusal(); refusal != LiveStatsModel::ReportRefusal::none)
        return LiveStatsModel::refusalText(refusal) + u'\n' + m_model->errorText() + m_model->retriedNote();
    return m_model->errorText() + m_model->retriedNote();
}

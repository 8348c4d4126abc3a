/*
 * Shows the apps ranking for a search term as a numbered list, with cards for the searching, error
 * and no-match states. User input goes to the model, and the model's two signals bring changes
 * back: one refreshes the inputs and texts that depend on them, the other the cards and rows. The
 * widgets are built once and then shown or hidden; the rows alone are rebuilt, when the results
 * differ from those last shown. One artwork loader is shared by the rows, so an icon already
 * loaded is reused after a rebuild. The model and loader must exist before the widgets are built.
 */
#include "search/views/AdInsightsView.h"

#include "search/views/ArtworkLoader.h"
#include "search/views/BusyIndicator.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/ScreenColumn.h"
#include "search/views/ViewHelpers.h"

#include "ui/views/BackgroundGradient.h"
#include "ui/views/GlassCard.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

constexpr int kIcon = 44;

QColor tertiary(const QPalette &palette) {
    QColor colour = TextStyle::secondary(palette);
    colour.setAlphaF(colour.alphaF() * 0.7);
    return colour;
}

// Hands back the same label, so the call can be nested inside addWidget.
QLabel *wrapped(QLabel *label) {
    label->setWordWrap(true);
    return label;
}

}

// MARK: - RankedAppRow

RankedAppRow::RankedAppRow(const AdInsightsModel::SearchResult &app, int rank, ArtworkLoader *artwork, QWidget *parent)
    : QWidget(parent), m_app(app), m_artwork(artwork) {
    // One hint, worked out from the rank, supplies the tint of the number as well as the text and
    // tint of the bottom line.
    const auto hint = AdInsightsModel::rankHint(rank);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);

    QFont rankFont = monospacedDigits(TextStyle::title2());
    rankFont.setBold(true);
    auto *rankLabel = textLabel(QString::number(rank), rankFont, this);
    // A fixed width keeps the icons and names of the rows in line, whether the rank has one digit
    // or more.
    rankLabel->setFixedWidth(30);
    TextStyle::setForeground(rankLabel, hint.rankNumber == Tint::Orange ? tintColor(Tint::Orange, palette()) : TextStyle::secondary(palette()));
    row->addWidget(rankLabel);

    // Without an icon address there is no icon label at all and the text column moves left.
    // showArtwork relies on this: it may run only when both the address and the label exist.
    if (m_app.iconURL) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(kIcon, kIcon);
        row->addWidget(m_icon);
        // The loader is shared and announces each address it finishes to every connected row, so a
        // row has to pick out its own.
        if (m_artwork) connect(m_artwork, &ArtworkLoader::loaded, this, [this](const QUrl &url) {
            if (url == *m_app.iconURL) showArtwork();
        });
        // Sets the first picture at once: the image if the loader already has it, otherwise the
        // placeholder, while the request starts the load.
        showArtwork();
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // A long name or seller is cut with "…", never widens the row.
    column->addWidget(PlainLabel::eliding(m_app.name, semibold(TextStyle::body()), this));

    auto *detail = new QHBoxLayout;
    detail->setSpacing(4);
    auto *seller = PlainLabel::eliding(m_app.sellerName, TextStyle::caption(), this);
    TextStyle::makeSecondary(seller);
    detail->addWidget(seller, 1);
    // The rating and its count appear together or not at all; with one of them missing, the line
    // holds just the seller.
    if (m_app.averageRating && m_app.ratingCount) {
        detail->addWidget(secondaryLabel(QStringLiteral("·"), TextStyle::caption(), this));
        detail->addWidget(iconLabel(QStringLiteral("star.fill"), tintColor(Tint::Yellow, palette()), 11, this));
        detail->addWidget(secondaryLabel(AdInsightsModel::ratingText(*m_app.averageRating), TextStyle::caption(), this));
        auto *count = textLabel(QStringLiteral("(") + AdInsightsModel::compactCount(*m_app.ratingCount) + QLatin1Char(')'), caption2(), this);
        TextStyle::setForeground(count, tertiary(palette()));
        detail->addWidget(count);
    }
    detail->addStretch(1);
    column->addLayout(detail);
    auto *hintLabel = textLabel(hint.text, caption2(), this);
    TextStyle::setForeground(hintLabel, tintColor(hint.hint, palette()));
    column->addWidget(hintLabel);
    // The text column takes the spare width, which pushes the link button to the right edge.
    row->addLayout(column, 1);

    // m_link stays null for an app without a store address, so users of linkButton() must check
    // it.
    if (m_app.appURL) {
        m_link = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), TextStyle::accent(palette())), QString(), this);
        m_link->setFlat(true);
        m_link->setToolTip(QStringLiteral("View on App Store"));
        m_link->setAccessibleName(QStringLiteral("View on App Store"));
        m_link->setCursor(Qt::PointingHandCursor);
        const auto url = *m_app.appURL;
        // The address is captured by value, so the click does not read the optional in m_app
        // again.
        connect(m_link, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        row->addWidget(m_link);
    }
}

// Called once while the row is built and again when its image arrives. Dereferences the icon
// address and the label unchecked, so call it only for a row that has an icon address. Without a
// loader the placeholder stays.
void RankedAppRow::showArtwork() {
    std::optional<QImage> image;
    if (m_artwork) image = m_artwork->image(*m_app.iconURL);
    // The device pixel ratio is passed along so that the icon is drawn with enough pixels on a
    // high-density screen. The placeholder is mid grey at 20% opacity (51 of 255).
    m_icon->setPixmap(ArtworkLoader::roundedIcon(image, kIcon, 10, QColor(128, 128, 128, 51), devicePixelRatioF()));
}

void RankedAppRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dark mode is judged by the window colour's lightness at each paint, so the panel follows a
    // palette change without stored state.
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    painter.setBrush(dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8));
    painter.setPen(QPen(withAlpha(palette().color(QPalette::Mid), 0.4), 0.5));
    // The inset is half the 0.5 pen width, so the outline falls wholly inside the widget and its
    // edges are not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

// MARK: - AdInsightsView

AdInsightsView::AdInsightsView(AdInsightsModel::Options options, QWidget *parent) : QWidget(parent) {
    m_model = new AdInsightsModel(std::move(options), this);
    m_artwork = new ArtworkLoader(this);
    // Needs m_model and m_artwork set: the search card connects to the model and reads its tooltip
    // while being built.
    build();
    connect(m_model, &AdInsightsModel::inputsChanged, this, &AdInsightsView::showInputs);
    connect(m_model, &AdInsightsModel::stateChanged, this, &AdInsightsView::showState);
    // The signals report later changes only, so the initial state is put on screen by hand, once
    // the widgets exist.
    showInputs();
    showState();
}

// These three getters are defined here because the header only forward-declares GlassCard, and
// turning its pointer into a QWidget pointer needs the full type.
QWidget *AdInsightsView::searchingCard() const { return m_searchingCard; }
QWidget *AdInsightsView::errorCard() const { return m_errorCard; }
QWidget *AdInsightsView::noMatchesCard() const { return m_noMatchesCard; }

void AdInsightsView::build() {
    auto *column = ScreenColumn::make(this, 16);
    // The column's parent widget serves as the parent of the page's contents; the width limit goes
    // on it, not on the view.
    auto *content = column->parentWidget();
    content->setMaximumWidth(1100);

    column->addWidget(textLabel(QStringLiteral("Ad Insights"), TextStyle::largeTitle(), content));
    column->addWidget(wrapped(secondaryLabel(
        QStringLiteral("For any keyword, see the apps competing for that search term across the App Store. Use this before bidding "
                       "in Apple Search Ads — if the top 10 are all $50M-funded incumbents, find a longer-tail term you can actually own."),
        TextStyle::body(), content)));
    column->addWidget(buildSearchCard());

    // From here to the no-match card, the state widgets are stacked in one column. showState
    // decides which of them are visible, and a hidden one takes up no room in the layout.
    m_searchingCard = spacedCard(14, 8, content);
    auto *searching = new QHBoxLayout;
    searching->setSpacing(8);
    searching->addWidget(new BusyIndicator(14, m_searchingCard));
    searching->addWidget(secondaryLabel(QStringLiteral("Searching App Store…"), TextStyle::body(), m_searchingCard));
    searching->addStretch(1);
    m_searchingCard->contentLayout()->addLayout(searching);
    column->addWidget(m_searchingCard);

    m_errorCard = spacedCard(14, 8, content);
    auto *error = new QHBoxLayout;
    error->setSpacing(8);
    error->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), tintColor(Tint::Orange, palette()), 16, m_errorCard),
                     0, Qt::AlignTop);
    // Created empty; showState fills in the message.
    m_errorText = wrapped(secondaryLabel(QString(), TextStyle::caption(), m_errorCard));
    error->addWidget(m_errorText, 1);
    m_errorCard->contentLayout()->addLayout(error);
    column->addWidget(m_errorCard);

    m_resultsArea = new QWidget(content);
    auto *results = new QVBoxLayout(m_resultsArea);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(8);
    auto *headingRow = new QHBoxLayout;
    m_heading = textLabel(QString(), semibold(TextStyle::body()), m_resultsArea);
    headingRow->addWidget(m_heading, 1);
    auto *note = textLabel(QStringLiteral("Higher rank → more likely to be running ads."), caption2(), m_resultsArea);
    TextStyle::setForeground(note, tertiary(palette()));
    headingRow->addWidget(note);
    results->addLayout(headingRow);
    // Rows get a layout of their own, so that showState can empty it without touching the heading
    // above.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    results->addLayout(m_rowsLayout);
    column->addWidget(m_resultsArea);

    m_noMatchesCard = spacedCard(14, 8, content);
    auto *noMatches = new QHBoxLayout;
    noMatches->setSpacing(8);
    noMatches->addWidget(iconLabel(QStringLiteral("magnifyingglass"), TextStyle::secondary(palette()), 16, m_noMatchesCard));
    // Also starts empty; showInputs sets the text, as it does for the results heading.
    m_noMatchesText = wrapped(secondaryLabel(QString(), TextStyle::body(), m_noMatchesCard));
    noMatches->addWidget(m_noMatchesText, 1);
    m_noMatchesCard->contentLayout()->addLayout(noMatches);
    column->addWidget(m_noMatchesCard);

    column->addWidget(buildExplainerCard());
    column->addStretch(1);
}

GlassCard *AdInsightsView::buildSearchCard() {
    auto *search = spacedCard(14, 8, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("magnifyingglass"), TextStyle::accent(palette()), 16, search));
    m_termField = new QLineEdit(search);
    m_termField->setPlaceholderText(QStringLiteral("e.g. 'meditation timer'"));
    m_termField->setClearButtonEnabled(true);
    // textEdited fires for the user's typing but not for setText, so showInputs can write the
    // model's term into the field without sending it back.
    connect(m_termField, &QLineEdit::textEdited, m_model, &AdInsightsModel::setTerm);
    connect(m_termField, &QLineEdit::returnPressed, this, &AdInsightsView::startSearch);
    row->addWidget(m_termField, 1);

    m_countryPicker = new QComboBox(search);
    m_countryPicker->setAccessibleName(QStringLiteral("Country"));
    m_countryPicker->setFixedWidth(140);
    // The visible label is paired with the country code as item data; the code is what the model
    // gets and what showInputs looks up.
    for (const auto &[label, code] : AdInsightsModel::countries()) m_countryPicker->addItem(label, code);
    // Connected after the items are added: the first addItem makes index 0 current and would
    // otherwise set the model's country during building.
    connect(m_countryPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setCountry(m_countryPicker->itemData(index).toString()); });
    row->addWidget(m_countryPicker);

    m_searchButton = new QPushButton(QStringLiteral("Search"), search);
    makeProminent(m_searchButton);
    // The icon takes its colour from the button's own palette, so it is made after makeProminent
    // has had its chance to change that palette.
    m_searchButton->setIcon(SymbolIcon::icon(QStringLiteral("magnifyingglass"), m_searchButton->palette().color(QPalette::ButtonText)));
    connect(m_searchButton, &QPushButton::clicked, this, &AdInsightsView::startSearch);
    row->addWidget(m_searchButton);

    m_openInStore = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), TextStyle::accent(palette())),
                                    QStringLiteral("Open in App Store"), search);
    m_openInStore->setFlat(true);
    m_openInStore->setCursor(Qt::PointingHandCursor);
    tintButton(m_openInStore, TextStyle::accent(palette()));
    m_openInStore->setToolTip(m_model->openInAppStoreTooltip());
    // The address is asked for at the click, so it matches the model's inputs at that moment.
    // Without one, nothing opens.
    connect(m_openInStore, &QPushButton::clicked, this, [this] {
        if (const auto url = m_model->appStoreSearchPageURL()) QDesktopServices::openUrl(*url);
    });
    row->addWidget(m_openInStore);
    search->contentLayout()->addLayout(row);
    return search;
}

GlassCard *AdInsightsView::buildExplainerCard() {
    auto *explainer = spacedCard(14, 8, this);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(iconLabel(QStringLiteral("info.circle"), TextStyle::secondary(palette()), 14, explainer));
    QFont bold = TextStyle::caption();
    bold.setBold(true);
    title->addWidget(secondaryLabel(QStringLiteral("Why this works"), bold, explainer));
    title->addStretch(1);
    explainer->contentLayout()->addLayout(title);

    // Our own fixed text: the one place here that uses markup, for the italics.
    auto *first = new QLabel(
        QStringLiteral("Apple's ASA Reporting API only exposes <i>your own</i> ads — competitor bid data isn't publicly available, and "
                       "no third-party tool (rank trackers, keyword-research suites, ad-intelligence dashboards) has true access. The "
                       "reliable indirect signal is organic rank: apps in the top 3 of a search term almost always bid on that term too "
                       "(cost of defending). Apps in 4–10 may or may not. Below 10, advertisers are usually long-tail spenders you can "
                       "outbid cheaply."),
        explainer);
    first->setTextFormat(Qt::RichText);
    first->setFont(TextStyle::caption());
    TextStyle::makeSecondary(first);
    explainer->contentLayout()->addWidget(wrapped(first));
    explainer->contentLayout()->addWidget(wrapped(secondaryLabel(
        QStringLiteral("For the actual paid slot, click 'Open in App Store' above — Apple renders Search Ads on the public web search "
                       "page, so a few seconds of eyeballing tells you exactly who's paying for the top slot in that country today."),
        TextStyle::caption(), explainer)));
    return explainer;
}

// Reached from the button and from Return in the field. Disabling the button does not stop Return,
// so the model is asked here whether it can search.
void AdInsightsView::startSearch() {
    if (!m_model->canSearch()) return;
    // The callback is empty because the view follows the search through the model's signals, not
    // through the task's result.
    QCoro::connect(m_model->runSearch(), this, [] {});
}

// Copies the model's inputs into the widgets, together with the texts and button states that
// depend on them. Runs on inputsChanged and at the end of showState.
void AdInsightsView::showInputs() {
    // setText moves the cursor to the end, so it is skipped when the text already matches.
    // Otherwise each key typed in the middle of a term would throw the cursor off its place.
    if (m_termField->text() != m_model->term()) m_termField->setText(m_model->term());
    // Blocks the picker's signals until the function returns, so that setting the index here does
    // not call setCountry on the model.
    const QSignalBlocker blocker(m_countryPicker);
    // findData gives -1 for a code not in the list; max turns that into 0, so the first country is
    // shown instead of a blank picker.
    m_countryPicker->setCurrentIndex(std::max(0, m_countryPicker->findData(m_model->country())));
    m_openInStore->setVisible(m_model->appStoreSearchPageURL().has_value());
    // This depends on loading as well as on the inputs, which is one reason showState has to call
    // this function too.
    ScreenColumn::setEnabledKeepingPlace(m_searchButton, m_model->canSearch() && !m_model->isLoading());
    m_heading->setText(m_model->resultsHeading());
    m_noMatchesText->setText(m_model->noMatchesText());
}

// Brings the cards and rows in line with the model. Each card follows its own condition, so this
// function does not itself make them exclude one another.
void AdInsightsView::showState() {
    m_searchingCard->setVisible(m_model->isLoading());
    m_errorCard->setVisible(m_model->errorMessage().has_value());
    // With no error the text is cleared, so an old message is not left in the hidden card.
    m_errorText->setText(m_model->errorMessage().value_or(QString()));
    m_resultsArea->setVisible(!m_model->results().isEmpty());
    m_noMatchesCard->setVisible(m_model->showsNoMatches());
    // The state can change without new results, as when loading starts. Comparing with the last
    // shown list keeps the existing rows and their icons in that case.
    if (m_shownResults != m_model->results()) {
        m_shownResults = m_model->results();
        // The old rows leave the layout and m_rows is cleared before the new ones are added, so
        // rows() lists just the current results, in rank order.
        removeLayoutItems(m_rowsLayout);
        m_rows.clear();
        for (int i = 0; i < m_shownResults.size(); ++i) {
            // Ranks start at 1: the result at index 0 gets rank 1, the one at index 9 rank 10.
            auto *row = new RankedAppRow(m_shownResults[i], i + 1, m_artwork, m_resultsArea);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // Last, because the button, heading and no-match text are also read from the model and may
    // differ after a state change.
    showInputs();
}

/*
 * Builds the competitor screen: a search card with suggestion chips, an error line, a list of
 * results or tracked apps on the left, and a pane with the chosen listing on the right. Input goes
 * to the CompetitorSpyModel, whose signals call the show…() methods, and these read the model's
 * state again and redraw their part. The tracked apps come from the ObjectStore instead and are
 * fetched anew when it reports a change to them. build() has to run before the show…() methods,
 * since they fill widgets it creates. Several of them remember what they last drew, so whoever
 * needs a forced redraw must reset that memory first.
 */
#include "competitors/views/CompetitorSpyView.h"

#include "competitors/CompetitorSpyImages.h"
#include "competitors/CompetitorSpyTexts.h"
#include "competitors/CompetitorSpyTracking.h"
#include "competitors/views/CompetitorSpyDetailView.h"
#include "competitors/views/CompetitorSpyInsightsCard.h"
#include "competitors/views/CompetitorSpyTrackingRow.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"

#include "ai/AIService.h"
#include "search/KeywordTracking.h"
#include "search/Tint.h"
#include "search/views/BusyIndicator.h"
#include "search/views/ChipButton.h"
#include "search/views/ViewHelpers.h"
#include "store/ObjectStore.h"
#include "ui/views/BackgroundGradient.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/FlowLayout.h"
#include "platform/CountText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace SearchViews;

namespace {

// A scroll area as tall as its content up to `cap`; less when the screen has less room.
class CappedScroll : public QScrollArea {
public:
    CappedScroll(int cap, QWidget *parent) : QScrollArea(parent), m_cap(cap) {}
    // With a cap of 600 and no frame, content 250 high gives a hint of 250 and content 900 high
    // gives 600, beyond which it scrolls.
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {QScrollArea::sizeHint().width(), std::min(m_cap, content.height() + 2 * frameWidth())};
    }
    // The low minimum lets a layout squeeze the area below its hint when the window is short: 120
    // for a cap of 600, or the cap itself when that is smaller.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), std::min(m_cap, 120)}; }

private:
    int m_cap;
};

// A cap of 0, the default, gives an ordinary scroll area. With a cap, the height hint follows the
// content.
QScrollArea *plainScroll(QWidget *parent, int cap = 0) {
    auto *scroll = cap > 0 ? new CappedScroll(cap, parent) : new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *transparentWidget(QWidget *parent = nullptr) {
    auto *widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

// A block header of the suggestion panel: symbol, caption and (for terms) a spinner.
QHBoxLayout *blockHeader(const QString &symbol, const QColor &tint, const QString &title, QWidget *parent) {
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(iconLabel(symbol, tint, 14, parent));
    line->addWidget(secondaryLabel(title, semibold(caption2()), parent));
    return line;
}

}

// CompetitorSpyTrackedRow

CompetitorSpyTrackedRow::CompetitorSpyTrackedRow(const TrackedCompetitor &competitor, bool isSelected, const QDateTime &now,
                                                 QWidget *parent)
    : SpySelectableRow(8, 0.15, isSelected, parent), m_competitor(competitor) {
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    auto *symbol = iconLabel(QStringLiteral("antenna.radiowaves.left.and.right"), TextStyle::accent(palette()), 16, this);
    symbol->setFixedWidth(22);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The label gets a shortened title, while the accessible name and texts() keep the whole one.
    const QString title = CompetitorSpyTracking::title(competitor);
    auto *name = new SpyOneLineLabel(CompetitorSpyTexts::shown(title, CompetitorSpyTexts::nameLimit), TextStyle::callout(), this);
    name->setToolTip(spyToolTip(title));
    texts->addWidget(name);
    setAccessibleName(title);
    m_texts.append(title);
    auto *details = new QHBoxLayout;
    details->setSpacing(6);
    if (!competitor.sellerName.isEmpty()) {
        // As wide as the name needs, narrower (cut) when the row is short of room; the date follows it.
        auto *seller = PlainLabel::eliding(CompetitorSpyTexts::shown(competitor.sellerName, CompetitorSpyTexts::nameLimit), caption2(), this);
        TextStyle::makeSecondary(seller);
        details->addWidget(seller);
        m_texts.append(competitor.sellerName);
    }
    if (competitor.lastCheckedAt) {
        const QString checked = QStringLiteral("\u00b7 ") + KeywordTracking::relativeDateText(*competitor.lastCheckedAt, now);
        auto *date = textLabel(checked, caption2(), this);
        // The date is fainter than the seller's name: the secondary colour's own alpha is scaled,
        // so 0.6 would become 0.42, and the colour still follows the palette.
        QColor tertiary = TextStyle::secondary(palette());
        tertiary.setAlphaF(tertiary.alphaF() * 0.7);
        TextStyle::setForeground(date, tertiary);
        details->addWidget(date);
        m_texts.append(checked);
    }
    details->addStretch();
    texts->addLayout(details);
    line->addLayout(texts, 1);
}

QStringList CompetitorSpyTrackedRow::texts() const { return m_texts; }

// CompetitorSpyView

const QString CompetitorSpyView::subtitle =
    QStringLiteral("Drill into any App Store listing \u2014 copy, screenshots, version cadence, and everything in between.");

// Pairs of picker label and store code. The code is stored as the picker item's data and is what
// the model receives, so it need not match the label: the entry labelled UK carries "gb".
const QList<std::pair<QString, QString>> &CompetitorSpyView::countries() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("\U0001F1FA\U0001F1F8 US"), QStringLiteral("us")}, {QStringLiteral("\U0001F1EC\U0001F1E7 UK"), QStringLiteral("gb")},
        {QStringLiteral("\U0001F1E8\U0001F1E6 CA"), QStringLiteral("ca")}, {QStringLiteral("\U0001F1E6\U0001F1FA AU"), QStringLiteral("au")},
        {QStringLiteral("\U0001F1E9\U0001F1EA DE"), QStringLiteral("de")}, {QStringLiteral("\U0001F1EF\U0001F1F5 JP"), QStringLiteral("jp")},
    };
    return list;
}

CompetitorSpyView::CompetitorSpyView(ObjectStore &store, QWidget *parent) : CompetitorSpyView(store, Options{}, parent) {}

CompetitorSpyView::CompetitorSpyView(ObjectStore &store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(std::move(options)), m_model(new CompetitorSpyModel(m_options.model, this)),
      m_images(new CompetitorSpyImages(m_options.loopbackImagesAllowed, this)) {
    // The widgets come first, since reloadTracked() already draws the list. The signals are
    // connected after that, so the handlers below find a finished screen.
    build();
    reloadTracked();
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::TrackedCompetitor) reloadTracked();
    });
    // This runs for typed text as well as for a query set by pickTerm(). For typed text
    // showQuery() finds the field already equal and leaves it alone.
    connect(m_model, &CompetitorSpyModel::queryChanged, this, [this] {
        showQuery();
        m_model->updateAutocomplete();
    });
    connect(m_model, &CompetitorSpyModel::countryChanged, this, [this] {
        // findData() returns -1 for a country that isn't in the picker; the picker then keeps its
        // present choice.
        const int index = m_countryPicker->findData(m_model->country());
        if (index >= 0) m_countryPicker->setCurrentIndex(index);
    });
    connect(m_model, &CompetitorSpyModel::autocompleteChanged, this, &CompetitorSpyView::showSuggestions);
    connect(m_model, &CompetitorSpyModel::errorChanged, this, &CompetitorSpyView::showError);
    connect(m_model, &CompetitorSpyModel::searchChanged, this, &CompetitorSpyView::showList);
    // The status is dropped before showPane(), because that draws the tracking row from it. If
    // Track was pressed for app 5 and app 9 is loaded, or no detail is left, the old status
    // doesn't appear beside the new listing.
    connect(m_model, &CompetitorSpyModel::detailChanged, this, [this] {
        // The status of Track or Stop tracking belongs to the app it was pressed for.
        const auto &detail = m_model->detail();
        if (m_trackStatus && (!detail || detail->base.id != m_trackStatusFor)) {
            m_trackStatus.reset();
            m_trackStatusFailed = false;
        }
        showSelection();
        showPane();
    });
    // When the AI service becomes available or stops being so, the insights card has to come or
    // go. showPane() compares that flag and rebuilds only if it or the listing changed.
    connect(&m_model->ai(), &AIService::availabilityChanged, this, &CompetitorSpyView::showPane);
    // The signals tell of later changes only, so the first state is drawn by hand.
    showSuggestions();
    showError();
    showList();
    showPane();
}

CompetitorSpyView::~CompetitorSpyView() = default;

void CompetitorSpyView::build() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new BackgroundGradient(this);
    root->addWidget(backdrop);
    auto *column = new QVBoxLayout(backdrop);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new FeatureHeader(QStringLiteral("Competitor Spy"), subtitle, QStringLiteral("eye.fill"), backdrop));
    column->addWidget(buildSearchCard());

    // The symbol and the text sit in one widget, so showError() can hide the line as a whole and
    // errorText() can ask that widget whether an error is showing.
    m_errorLine = transparentWidget(backdrop);
    auto *error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(6);
    error->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::failure(palette()), 16, m_errorLine));
    m_errorText = PlainLabel::wrapping({}, TextStyle::body(), m_errorLine);   // may quote the store search's answer
    m_errorText->setWordWrap(true);
    TextStyle::setForeground(m_errorText, TextStyle::failure(palette()));
    error->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    // The list card has a fixed width and no stretch, so the pane takes the remaining width. Top
    // alignment lets the card be as tall as its content instead of filling the column.
    columns->addWidget(buildListColumn(), 0, Qt::AlignTop);
    // The pane starts empty; showPane() puts a loading card, a prompt or the listing into it.
    m_pane = new QVBoxLayout;
    m_pane->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(m_pane, 1);
    column->addLayout(columns, 1);
}

QWidget *CompetitorSpyView::buildSearchCard() {
    auto *card = spacedCard(16, 8, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("magnifyingglass"), TextStyle::secondary(palette()), 18, card));
    m_searchField = bareSearchField(QStringLiteral("Search the App Store\u2026"), card);
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_searchField, 1);
    m_countryPicker = new QComboBox(card);
    for (const auto &[label, code] : countries()) m_countryPicker->addItem(label, code);
    m_countryPicker->setFixedWidth(100);
    m_countryPicker->setAccessibleName(QStringLiteral("Store country"));
    row->addWidget(m_countryPicker);
    m_searchButton = new QPushButton(QStringLiteral("Search"), card);
    makeProminent(m_searchButton);
    m_searchButton->setEnabled(false);
    row->addWidget(m_searchButton);
    card->contentLayout()->addLayout(row);

    // The divider and the blocks share this widget, so the divider disappears along with the last
    // suggestion. showSuggestions() replaces only what is in m_suggestionBlocks.
    m_suggestions = transparentWidget(card);
    auto *panel = new QVBoxLayout(m_suggestions);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    panel->addWidget(divider(m_suggestions, 0.4));
    m_suggestionBlocks = new QVBoxLayout;
    m_suggestionBlocks->setSpacing(8);
    panel->addLayout(m_suggestionBlocks);
    card->contentLayout()->addWidget(m_suggestions);

    // textChanged also fires for setText(), so a query set from the model enables the button too.
    // Blanks alone keep it disabled, yet the model is given the text untrimmed.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchButton->setEnabled(!text.trimmed().isEmpty());
        m_model->setQuery(text);
    });
    // Return in the field reaches the screen's key handler (the field passes it on), which searches.
    connect(m_searchButton, &QPushButton::clicked, m_model, &CompetitorSpyModel::search);
    // Connected after the items were added: the first item added to an empty combo box becomes
    // current, and that would otherwise call setCountry() while the screen is being built.
    connect(m_countryPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setCountry(m_countryPicker->itemData(index).toString()); });
    return card;
}

QWidget *CompetitorSpyView::buildListColumn() {
    auto *card = new GlassCard(18, this);
    card->setFixedWidth(320);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 8);
    m_listTitle = textLabel(QStringLiteral("Results"), TextStyle::headline(), card);
    header->addWidget(m_listTitle);
    header->addStretch();
    m_listBusy = new BusyIndicator(16, card);
    header->addWidget(m_listBusy);
    m_listCount = secondaryLabel({}, TextStyle::caption(), card);
    header->addWidget(m_listCount);
    card->contentLayout()->setSpacing(0);
    card->contentLayout()->addLayout(header);

    m_listScroll = plainScroll(card, 600);
    m_listScroll->setMaximumHeight(600);
    // Created without a parent, because setWidget() below hands the widget to the scroll area,
    // which then owns it.
    auto *rows = transparentWidget();
    m_listRows = new QVBoxLayout(rows);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(4);
    m_listRows->addStretch();
    m_listScroll->setWidget(rows);
    rows->setAutoFillBackground(false);   // setWidget turns it on
    card->contentLayout()->addWidget(m_listScroll);

    // The prompt and the scroll area are both in the card for good; showList() decides which of
    // them is visible.
    m_emptyPrompt = transparentWidget(card);
    m_emptyPrompt->setMinimumHeight(200);
    auto *prompt = new QVBoxLayout(m_emptyPrompt);
    prompt->setSpacing(8);
    prompt->addStretch();
    prompt->addWidget(iconLabel(QStringLiteral("binoculars.fill"), TextStyle::accent(palette()), 28, m_emptyPrompt), 0, Qt::AlignHCenter);
    auto *promptText = secondaryLabel(QStringLiteral("Search for an app to spy on its listing."), TextStyle::callout(), m_emptyPrompt);
    promptText->setAlignment(Qt::AlignCenter);
    promptText->setWordWrap(true);
    prompt->addWidget(promptText);
    prompt->addStretch();
    card->contentLayout()->addWidget(m_emptyPrompt);
    return card;
}

// State shown

QStringList CompetitorSpyView::termChips() const {
    // The chips aren't kept in a member, since showSuggestions() replaces them; they are found
    // among the panel's children by the "kind" property set there. isHidden() tells of the chip's
    // own state, not of a parent that isn't on screen.
    QStringList terms;
    for (const auto *chip : m_suggestions->findChildren<ChipButton *>()) {
        if (chip->property("kind").toString() == QLatin1String("term") && !chip->isHidden()) terms.append(chip->term());
    }
    return terms;
}

QStringList CompetitorSpyView::appChips() const {
    QStringList apps;
    for (const auto *chip : m_suggestions->findChildren<ChipButton *>()) {
        if (chip->property("kind").toString() == QLatin1String("app") && !chip->isHidden()) apps.append(chip->term());
    }
    return apps;
}

QString CompetitorSpyView::errorText() const { return m_errorLine->isHidden() ? QString() : m_errorText->text(); }
QString CompetitorSpyView::listTitle() const { return m_listTitle->text(); }
QString CompetitorSpyView::listFigure() const { return m_listCount->isHidden() ? QString() : m_listCount->text(); }

void CompetitorSpyView::showQuery() {
    // The comparison ends the round trip between field and model, where setText() fires
    // textChanged and that calls setQuery() again. It also keeps the cursor in place while the
    // user types, since setText() would move it to the end.
    if (m_searchField->text() != m_model->query()) m_searchField->setText(m_model->query());
}

// Draws the suggestion panel from scratch out of four things in the model: matching apps, terms,
// the loading flag and a message. Apps get a block of their own; the other three share the keyword
// block.
void CompetitorSpyView::showSuggestions() {
    removeLayoutItems(m_suggestionBlocks);
    // The message label belongs to the blocks just removed, so the pointer is reset here and set
    // again only if there is a message now.
    m_suggestionMessage = nullptr;
    const auto apps = m_model->appSuggestions();
    const auto terms = m_model->autocomplete();
    const bool loading = m_model->isLoadingAutocomplete();
    const auto message = m_model->autocompleteMessage();
    m_suggestions->setVisible(loading || !terms.isEmpty() || !apps.isEmpty() || message.has_value());
    if (!apps.isEmpty()) {
        auto *block = transparentWidget(m_suggestions);
        auto *layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *header = blockHeader(QStringLiteral("app.badge.fill"), tintColor(Tint::Green, palette()), QStringLiteral("Apps matching"), block);
        header->addStretch();
        layout->addLayout(header);
        auto *chips = transparentWidget(block);
        auto *flow = new FlowLayout(chips, 6);
        for (const auto &app : apps) {
            auto *chip = new ChipButton(CompetitorSpyTexts::shown(app.name, CompetitorSpyTexts::nameLimit), semibold(TextStyle::callout()),
                                        QMargins(10, 4, 10, 4), 0.12, chips);
            chip->addText(QStringLiteral("\u00b7 ") + CompetitorSpyTexts::shown(app.seller, CompetitorSpyTexts::nameLimit), TextStyle::caption(), true);
            chip->setProperty("kind", QStringLiteral("app"));
            // A name or seller shortened above is whole in the tooltip.
            if (app.name.size() > CompetitorSpyTexts::nameLimit || app.seller.size() > CompetitorSpyTexts::nameLimit)
                chip->setToolTip(app.name + QStringLiteral(" \u00b7 ") + app.seller);
            // Only this chip's copy of the palette gets the green highlight; the term chips below
            // keep the palette they inherit.
            QPalette green = chip->palette();
            green.setColor(QPalette::Highlight, tintColor(Tint::Green, palette()));
            chip->setPalette(green);
            const qint64 id = app.trackID;
            // The click is queued because pickApp() clears the suggestions, which has this panel
            // rebuilt and the clicked chip removed. Called directly, that could happen while the
            // chip is still handling its click. The id is copied, since the list of apps is local
            // to this method.
            connect(chip, &ChipButton::clicked, this, [this, id] { pickApp(id); }, Qt::QueuedConnection);
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
        m_suggestionBlocks->addWidget(block);
    }
    // Loading or a message is enough for this block, so the heading with its spinner or message
    // can appear before there are terms.
    if (loading || !terms.isEmpty() || message) {
        auto *block = transparentWidget(m_suggestions);
        auto *layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *header = blockHeader(QStringLiteral("wand.and.stars"), TextStyle::accent(palette()), QStringLiteral("Keyword suggestions"), block);
        if (loading) header->addWidget(new BusyIndicator(10, block));
        if (message) {
            m_suggestionMessage = secondaryLabel(*message, TextStyle::caption(), block);
            header->addWidget(m_suggestionMessage);
        }
        header->addStretch();
        layout->addLayout(header);
        if (!terms.isEmpty()) {
            auto *chips = transparentWidget(block);
            auto *flow = new FlowLayout(chips, 6);
            for (const auto &term : terms) {
                // The chip shows a term from the store cut like a name; a click searches the whole term.
                auto *chip = new ChipButton(CompetitorSpyTexts::shown(term, CompetitorSpyTexts::nameLimit), TextStyle::callout(),
                                            QMargins(10, 4, 10, 4), 0.12, chips);
                chip->setProperty("kind", QStringLiteral("term"));
                if (term.size() > CompetitorSpyTexts::nameLimit) chip->setToolTip(term);
                // Queued for the same reason as the app chips: pickTerm() clears the list this
                // chip belongs to. The lambda holds its own copy of the term.
                connect(chip, &ChipButton::clicked, this, [this, term] { pickTerm(term); }, Qt::QueuedConnection);
                flow->addWidget(chip);
            }
            layout->addWidget(chips);
        }
        m_suggestionBlocks->addWidget(block);
    }
}

void CompetitorSpyView::showError() {
    const auto message = m_model->errorMessage();
    m_errorText->setText(message.value_or(QString()));
    m_errorLine->setVisible(message.has_value());
    showList();   // the prompt to search gives way to the failure
}

// Results and a running search take precedence over the tracked apps. With three tracked apps and
// no results the list shows those three; once a search starts it turns to the results, and it
// returns to the tracked apps if the search ends with none.
bool CompetitorSpyView::showingTrackedApps() const {
    return m_model->results().isEmpty() && !m_model->isSearching() && !m_tracked.isEmpty();
}

// Puts the list card into one of these states: results (also while searching), tracked apps, the
// prompt to search, or none of them when an error stands in for the prompt. It runs on search,
// error and store changes, so it avoids rebuilding unchanged results.
void CompetitorSpyView::showList() {
    const auto &results = m_model->results();
    const bool searching = m_model->isSearching();
    const bool tracked = showingTrackedApps();
    m_listTitle->setText(tracked ? QStringLiteral("Tracked apps") : QStringLiteral("Results"));
    m_listBusy->setVisible(searching);
    // The figure stays empty during a search, when the count of the earlier results would mislead,
    // and an empty figure hides its label.
    QString figure;
    if (!searching && !results.isEmpty()) figure = CountText::of(results.size());
    else if (!searching && tracked) figure = CountText::of(m_tracked.size());
    m_listCount->setText(figure);
    m_listCount->setVisible(!figure.isEmpty());

    const bool showResults = !results.isEmpty() || searching;
    m_emptyPrompt->setVisible(!showResults && !tracked && !m_model->errorMessage().has_value());
    m_listScroll->setVisible(showResults || tracked);
    // Rows are rebuilt only when what they show changed.
    if (showResults && m_listShowsResults && results == m_shownResults && m_trackedRows.isEmpty()) {
        // The rows can stay, but the selection may have moved, so that alone is brought up to
        // date. The tracked list has no such shortcut and is rebuilt on a call that gets this far.
        showSelection();
        return;
    }
    removeLayoutItems(m_listRows);
    // The row lists are emptied together with the layout, so showSelection() can't reach rows that
    // have been removed.
    m_resultRows.clear();
    m_trackedRows.clear();
    m_shownResults.clear();
    m_listShowsResults = showResults;
    auto *rows = m_listScroll->widget();
    if (showResults) {
        m_shownResults = results;
        for (const auto &app : results) {
            auto *row = new ResultRow(app, m_model->selectedID() == app.id, m_images, rows);
            connect(row, &ResultRow::clicked, m_model, [this](qint64 id) { m_model->select(id); });
            m_listRows->addWidget(row);
            row->show();   // counted in the size hint below at once
            m_resultRows.append(row);
        }
    } else if (tracked) {
        const auto now = QDateTime::currentDateTimeUtc();   // snapshots are stamped with the real time
        const auto shown = m_model->detail();
        for (const auto &competitor : CompetitorSpyTracking::ordered(m_tracked)) {
            // Compared with the loaded listing, not with selectedID(), in line with
            // showSelection(). No tracked row is marked while the model has no detail.
            const bool selected = shown && shown->base.id == competitor.trackID;
            auto *row = new CompetitorSpyTrackedRow(competitor, selected, now, rows);
            const qint64 id = competitor.trackID;
            const QString country = competitor.country;
            // A tracked app is opened in the country stored with it, which may differ from the one
            // in the picker. A result row passes its id alone.
            connect(row, &SpySelectableRow::activated, m_model, [this, id, country] { m_model->select(id, country); });
            m_listRows->addWidget(row);
            row->show();
            m_trackedRows.append(row);
        }
    }
    // The stretch went with the old items. It is added again last, to keep a few rows at the top
    // instead of spread over the height.
    m_listRows->addStretch();
    // A new size hint reaches the screen's layout only through each widget between.
    m_listScroll->updateGeometry();
    m_listScroll->parentWidget()->updateGeometry();
}

// Result rows are switched in place, whereas tracked rows are rebuilt through showList() if one of
// them is wrong.
void CompetitorSpyView::showSelection() {
    const auto selected = m_model->selectedID();
    for (auto *row : m_resultRows) row->setSelected(selected == row->app().id);
    if (m_trackedRows.isEmpty()) return;
    // A tracked row lights up once its listing has loaded.
    const auto &shown = m_model->detail();
    // Once listing 42 has loaded, its row is still unselected though it should be selected, so the
    // flag turns true. If the rows already agree, nothing is rebuilt.
    bool changed = false;
    for (auto *row : m_trackedRows) changed |= row->isSelected() != (shown && shown->base.id == row->competitor().trackID);
    if (changed) {
        // Clearing the rows first also ends the recursion: should showList() take its shortcut
        // back into this method, the check for empty tracked rows returns at once.
        m_trackedRows.clear();   // rebuilt with the new selection
        showList();
    }
}

// Runs once at the start and again when tracked competitors change in the store. Besides the list
// it redraws the tracking row, so the button turns from Track to Stop tracking, or back, with the
// stored state.
void CompetitorSpyView::reloadTracked() {
    m_tracked = m_store.fetch<TrackedCompetitor>();
    m_trackedRows.clear();
    // Without this, showList() could take its shortcut for unchanged results and leave the rows as
    // they are.
    m_listShowsResults = false;   // the tracked list (or its absence) is drawn anew
    showList();
    showTracking();
}

// The lookup passes detailCountry(), not country(), which follows the picker: changing the picker
// while a listing is open must not change whether that listing counts as tracked. track() and
// stopTracking() pass the same pair of id and country.
bool CompetitorSpyView::isShownTracked() const {
    const auto &detail = m_model->detail();
    return detail && CompetitorSpyTracking::isTracked(m_tracked, detail->base.id, m_model->detailCountry());
}

// Fills the right side with one of three things: the loading card, the prompt to pick an app, or
// the listing with its tracking and insights cards. Loading comes first, so a detail the model
// still holds isn't shown meanwhile.
void CompetitorSpyView::showPane() {
    const bool loading = m_model->isLoadingDetail();
    const auto &detail = m_model->detail();
    const bool insightsCard = detail && m_model->ai().availability().isAvailable();
    // Rebuilding would create a new scroll area and lose the reader's place in the listing, so
    // unchanged state returns here. The count check lets the first call through, when the pane is
    // still empty and the remembered values say nothing about it.
    if (m_pane->count() > 0 && loading == m_shownLoading && detail == m_shownDetail && insightsCard == m_shownInsightsCard) return;
    m_shownLoading = loading;
    m_shownDetail = detail;
    m_shownInsightsCard = insightsCard;
    removeLayoutItems(m_pane);
    // These pointers refer to widgets just removed. They must be null before the early returns
    // below, because a store change can call showTracking() while the loading card or the prompt
    // is up, and it relies on m_trackingCard being null then.
    m_loadingCard = m_pickCard = nullptr;
    m_listing = nullptr;
    m_trackingCard = nullptr;
    m_trackingRow = nullptr;
    m_insightsCard = nullptr;
    m_detailView = nullptr;

    if (loading) {
        auto *card = new GlassCard(20, this);
        card->setMinimumHeight(240);
        auto *line = new QHBoxLayout;
        line->addStretch();
        line->addWidget(new BusyIndicator(16, card));
        line->addWidget(secondaryLabel(QStringLiteral("Loading app\u2026"), TextStyle::body(), card));
        line->addStretch();
        card->contentLayout()->addStretch();
        card->contentLayout()->addLayout(line);
        card->contentLayout()->addStretch();
        m_pane->addWidget(card, 0, Qt::AlignTop);
        m_loadingCard = card;
        return;
    }
    if (!detail) {
        auto *card = new GlassCard(20, this);
        card->setMinimumHeight(240);
        auto *layout = card->contentLayout();
        layout->setSpacing(8);
        layout->addStretch();
        layout->addWidget(iconLabel(QStringLiteral("hand.point.left.fill"), TextStyle::secondary(palette()), 40, card), 0, Qt::AlignHCenter);
        QFont title = TextStyle::title2();
        title.setBold(true);
        auto *heading = textLabel(QStringLiteral("Pick an app"), title, card);
        heading->setAlignment(Qt::AlignCenter);
        layout->addWidget(heading);
        auto *text = secondaryLabel(QStringLiteral("Select a result from the left to see its full listing."), TextStyle::body(), card);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addStretch();
        m_pane->addWidget(card, 0, Qt::AlignTop);
        m_pickCard = card;
        return;
    }
    m_listing = plainScroll(this);
    auto *content = transparentWidget();
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 12, 0);
    stack->setSpacing(10);
    m_trackingCard = new GlassCard(12, content);
    stack->addWidget(m_trackingCard);
    // The insights card keeps the detail it was constructed with, so another listing needs another
    // card; rebuilding the pane provides it.
    if (insightsCard) {
        auto *card = spacedCard(14, 10, content);
        m_insightsCard = new CompetitorSpyInsightsCard(*m_model, *detail, card);
        card->contentLayout()->addWidget(m_insightsCard);
        stack->addWidget(card);
    }
    m_detailView = new CompetitorDetailView(*detail, m_images, QDateTime::currentDateTimeUtc(), content);   // the real time, as the snapshots'
    stack->addWidget(m_detailView);
    m_listing->setWidget(content);
    content->setAutoFillBackground(false);
    m_pane->addWidget(m_listing, 1);
    // Last, because it fills the tracking card created above, which is empty until then. It
    // returns early if that card or the detail is absent.
    showTracking();
}

// Replaces the tracking row instead of updating it, since the row takes its tracked state and
// status only in its constructor. Called after a pane rebuild, a change in the store, and a press
// of either button.
void CompetitorSpyView::showTracking() {
    if (!m_trackingCard || !m_model->detail()) return;
    removeLayoutItems(m_trackingCard->contentLayout());
    m_trackingRow = new CompetitorSpyTrackingRow(isShownTracked(), m_trackStatus.value_or(QString()), m_trackStatusFailed, m_trackingCard);
    // Both signals are queued because their slots end up here again and remove the row whose
    // button was pressed. Queued, they run after the button has finished with the click.
    connect(m_trackingRow, &CompetitorSpyTrackingRow::trackRequested, this, &CompetitorSpyView::track, Qt::QueuedConnection);
    connect(m_trackingRow, &CompetitorSpyTrackingRow::stopRequested, this, &CompetitorSpyView::stopTracking, Qt::QueuedConnection);
    m_trackingCard->contentLayout()->addWidget(m_trackingRow);
}

// Actions

void CompetitorSpyView::keyPressEvent(QKeyEvent *event) {
    // The Enter key of the number pad carries KeypadModifier, so that flag is masked out before
    // the comparison. Return with Shift, Ctrl or Alt still differs from NoModifier and goes to the
    // base class.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // A focused button (Track, a chip, Open…) is pressed, as on the rest of the desktop.
        auto *button = qobject_cast<QAbstractButton *>(focusWidget());
        // The search button is left out because a search is what Return does anyway. A disabled
        // button that has the focus swallows the key: it isn't clicked, and no search starts
        // either.
        if (button && button != m_searchButton && isAncestorOf(button)) {
            if (button->isEnabled()) button->click();
        } else {
            m_model->search();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Setting the query emits queryChanged, on which this view asks for new suggestions. The lists are
// therefore cleared after it, to close the panel before the search.
void CompetitorSpyView::pickTerm(const QString &term) {
    m_model->setQuery(term);
    m_model->setAutocomplete({});
    m_model->setAppSuggestions({});
    m_model->search();
}

// Opens the app directly, with no search: the query and the results stay as they are, and only the
// suggestions are cleared.
void CompetitorSpyView::pickApp(qint64 trackID) {
    m_model->setAutocomplete({});
    m_model->setAppSuggestions({});
    m_model->select(trackID);
}

void CompetitorSpyView::track() {
    // A copy, not a reference, so the id read after the write is still that of the app the button
    // was pressed for, even if the model's detail changes in between.
    const auto detail = m_model->detail();
    if (!detail) return;
    const auto outcome = CompetitorSpyTracking::track(m_store, *detail, m_model->detailCountry());
    m_trackStatus = outcome.status;
    m_trackStatusFor = detail->base.id;
    m_trackStatusFailed = outcome.failed;
    // A redraw caused by the store's change signal during the write would still show the earlier
    // status, and a refused write may cause none. This call draws the row with the new status.
    showTracking();
}

void CompetitorSpyView::stopTracking() {
    const auto detail = m_model->detail();
    if (!detail) return;
    const auto outcome = CompetitorSpyTracking::stopTracking(m_store, *detail, m_model->detailCountry());
    // Without an outcome there is nothing to report, so the earlier status and the row stay as
    // they were.
    if (!outcome) return;
    m_trackStatus = outcome->status;
    m_trackStatusFor = detail->base.id;
    m_trackStatusFailed = outcome->failed;
    showTracking();
}

#include "search/views/KeywordResearchView.h"

#include "platform/CountText.h"
#include "search/KeywordRankScheduler.h"
#include "search/KeywordTracking.h"
#include "search/SearchKeys.h"
#include "ui/views/AdaptiveGridLayout.h"
#include "search/views/AppCard.h"
#include "search/views/ArtworkLoader.h"
#include "search/views/BusyIndicator.h"
#include "search/views/ChipButton.h"
#include "search/views/FlagPicture.h"
#include "search/views/MetricTile.h"
#include "search/views/SavedKeywordList.h"
#include "search/views/SavedKeywordRow.h"
#include "search/views/StorefrontPicker.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/views/AppPickerPopup.h"
#include "ui/views/RetryRow.h"
#include "ui/views/ScreenColumn.h"
#include "ui/FailedAgainNote.h"
#include "ui/IdleTurns.h"
#include "search/views/ViewHelpers.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/ObjectStore.h"
#include "store/StoreReader.h"
#include "ui/views/BackgroundGradient.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/StatusLine.h"
#include "ui/views/ToggleSwitch.h"
#include "ui/views/PlainLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <utility>

using namespace SearchViews;

namespace {

// Spaces and tabs at both ends go; line breaks stay.
QString trimSpacesAndTabs(const QString &text) {
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

QLabel *headline(const QString &text, QWidget *parent) { return textLabel(text, TextStyle::headline(), parent); }

const QString kSearchPlaceholder = QStringLiteral("Try \u201chabit tracker\u201d, \u201cmarkdown editor\u201d, \u201cinvoice\u201d\u2026");
const QString kTitle = QStringLiteral("Keyword Research");
const QString kSubtitle = QStringLiteral("Search the live App Store. See who ranks, what they're called, and which terms are crowded.");
const QString kPromptTitle = QStringLiteral("Search a keyword to see the live competitive set.");
const QString kPromptText = QStringLiteral("Tolvaren will pull the top apps, score difficulty, and suggest related terms.");

// Draws texts once, as the screen's first paint will: each glyph drawn the
// first time in a font is rasterised then and kept for every later drawing.
void rasteriseGlyphs(const QList<std::pair<QFont, QString>> &texts) {
    QImage canvas(64, 64, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (const auto &[font, text] : texts) {
        painter.setFont(font);
        painter.drawText(QPointF(0, 32), text);
    }
}

}

std::vector<std::function<void()>> KeywordResearchView::warmUpSteps() {
    // Measuring a text loads its font and shapes it, as drawing it would.
    std::vector<std::function<void()>> steps{
        [] { QFontMetrics(title3()).boundingRect(kSearchPlaceholder); },
        // The glyphs of the top of the screen's first frame, drawn ahead of it.
        [] { rasteriseGlyphs({{TextStyle::largeTitle(), kTitle}, {QApplication::font(), kSubtitle}, {title3(), kSearchPlaceholder}}); },
        [] { rasteriseGlyphs({{TextStyle::headline(), kPromptTitle}, {TextStyle::callout(), kPromptText}, {QApplication::font("QPushButton"), QStringLiteral("Search")}}); },
    };
    // The storefront flags' pictures, which the picker paints, a few at a time:
    // the first loads their fallback font, each decodes a colour bitmap.
    constexpr qsizetype flagsPerTurn = 2;
    const qsizetype countries = KeywordTracking::pickerCountries().size();
    for (qsizetype first = 0; first < countries; first += flagsPerTurn) {
        steps.push_back([first, last = std::min(countries, first + flagsPerTurn)] {
            const QFont font = QApplication::font("QComboBox");
            const auto &all = KeywordTracking::pickerCountries();
            for (qsizetype i = first; i < last; ++i) FlagPicture::onScreen(all[i].first.section(QLatin1Char(' '), 0, 0), font);
        });
    }
    return steps;
}

KeywordResearchView::KeywordResearchView(ObjectStore *store, QWidget *parent) : KeywordResearchView(store, Options{}, parent) {}

KeywordResearchView::KeywordResearchView(ObjectStore *store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(std::move(options)) {
    if (!m_options.model.defaults) m_options.model.defaults = m_options.defaults;
    if (!m_options.model.scheduler) m_options.model.scheduler = m_options.scheduler;
    if (!m_options.model.clock) m_options.model.clock = m_options.clock;
    m_model = new KeywordResearchModel(m_options.model, this);
    m_artwork = new ArtworkLoader(this);
    // The saved keywords come with their histories from the store's reader
    // thread (reloadHistories): a list of thousands is never read on the UI thread as the screen opens.
    build();

    connect(m_model, &KeywordResearchModel::searchStateChanged, this, &KeywordResearchView::showSearchState);
    connect(m_model, &KeywordResearchModel::autocompleteChanged, this, &KeywordResearchView::showSuggestions);
    connect(m_model, &KeywordResearchModel::translationsChanged, this, &KeywordResearchView::rebuildRelatedChips);
    connect(m_model, &KeywordResearchModel::rankRefreshChanged, this, &KeywordResearchView::showTracking);
    connect(m_model, &KeywordResearchModel::appsChanged, this, &KeywordResearchView::showTracking);
    connect(m_model, &KeywordResearchModel::seedUpdated, this, [this] {
        if (m_searchField->text() != m_model->seed()) m_searchField->setText(m_model->seed());
        m_searchButton->setEnabled(!trimSpacesAndTabs(m_model->seed()).isEmpty());
    });
    connect(m_model, &KeywordResearchModel::countryUpdated, this, [this] {
        const int index = m_countryPicker->findData(m_model->country());
        if (index >= 0 && index != m_countryPicker->currentIndex()) m_countryPicker->setCurrentIndex(index);
        showSaveRow();
        rebuildRelatedChips();
    });
    if (m_options.credentials) {
        auto *watch = new CredentialsWatch(*m_options.credentials, this, CredentialsWatch::Loads::everyShow);
        connect(watch, &CredentialsWatch::dropDue, m_model, &KeywordResearchModel::clearApps);
        connect(watch, &CredentialsWatch::loadDue, this,
                [this] { QCoro::connect(m_model->loadApps(m_options.credentials->credentials()), this, [] {}); });
    }
    // The keywords a pass couldn't check are marked in the store, and come back with the histories.
    connect(&scheduler(), &KeywordRankScheduler::passFinished, this, &KeywordResearchView::showTracking);
    connect(&defaults(), &Defaults::changed, this, [this](const QString &key) {
        if (key == SearchKeys::trackedBundleID.name) {
            rebuildSavedList();
            reloadHistories();
        }
    });
    if (m_store) {
        connect(m_store, &ObjectStore::changed, this, [this](ModelType type) {
            if (type == ModelType::SavedKeyword) {
                // Read again on the reader thread with their histories, never
                // on this one (the screen's own save or removal shows at once).
                m_savedStale = true;
                reloadHistories();
            } else if (type == ModelType::KeywordRankSnapshot) {
                reloadHistories();
            }
        });
    }
    showSearchState();
    showSuggestions();
    showTracking();
    rebuildSavedList();
    reloadHistories();
}

// A manual rank refresh is not tied to the screen: it runs in the shared
// scheduler, which stores its ranks when the screen has gone.
KeywordResearchView::~KeywordResearchView() = default;

Defaults &KeywordResearchView::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }
KeywordRankScheduler &KeywordResearchView::scheduler() const {
    return m_options.scheduler ? *m_options.scheduler : KeywordRankScheduler::shared();
}
QDateTime KeywordResearchView::now() const { return (m_options.clock ? *m_options.clock : Clock::system()).now(); }
QString KeywordResearchView::trackedBundleID() const { return defaults().read(SearchKeys::trackedBundleID); }

namespace {

Query<SavedKeyword> savedNewestFirst() { return Query<SavedKeyword>().orderBy(&SavedKeyword::savedAt, SortOrder::Descending); }

// The saved list's rows: each keyword with its history (none without `withHistories`).
QList<SavedKeywordList::Entry> savedEntries(const QList<SavedKeyword> &saved, const RankHistory::Histories &histories, bool withHistories) {
    QList<SavedKeywordList::Entry> entries;
    entries.reserve(saved.size());
    for (const auto &keyword : saved) {
        auto history = withHistories ? histories.value(RankHistory::Key{keyword.term, keyword.country}) : QList<KeywordRankSnapshot>{};
        // The last pass of this app that walked the keyword couldn't check it: its latest rank is an earlier one.
        const bool stale = !history.isEmpty() && history.constLast().notRefreshed;
        entries.append({keyword, std::move(history), stale});
    }
    return entries;
}

}

// What one read on the store's reader thread brings: the saved keywords (on
// the first read), their histories, and the saved list's rows made of them.
struct KeywordResearchView::SavedRead {
    std::optional<QList<SavedKeyword>> saved;
    RankHistory::Histories histories;
    QList<SavedKeywordList::Entry> entries;
};

void KeywordResearchView::reloadHistories() {
    const auto generation = ++m_historyGeneration;
    const auto bundle = trackedBundleID();
    const bool withSaved = !m_savedRead || m_savedStale;
    QList<RankHistory::Key> keys;
    keys.reserve(m_saved.size());
    for (const auto &keyword : m_saved) keys.append({keyword.term, keyword.country});
    m_historyReading = true;
    auto *watcher = new QFutureWatcher<SavedRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, bundle] {
        watcher->deleteLater();
        if (generation != m_historyGeneration) return;   // a newer read is on its way
        auto read = watcher->result();
        if (!isBuilt()) {
            // The cards that show the read are made on this turn, the rows on the next.
            buildLowerCards();
            QMetaObject::invokeMethod(
                this, [this, generation, bundle, read = std::move(read)]() mutable { takeRead(generation, bundle, std::move(read)); },
                Qt::QueuedConnection);
            return;
        }
        takeRead(generation, bundle, std::move(read));
    });
    if (!m_store) {
        m_savedRead = true;
        watcher->setFuture(QtFuture::makeReadyFuture(SavedRead{}));
        return;
    }
    watcher->setFuture(StoreReader::run(m_store->path(), [withSaved, saved = m_saved, keys = std::move(keys), bundle](const ObjectStore *reader) mutable {
        SavedRead read;
        if (!reader) return read;
        if (withSaved) {
            read.saved = reader->fetch(savedNewestFirst());
            keys.clear();
            for (const auto &keyword : *read.saved) keys.append({keyword.term, keyword.country});
        }
        if (!bundle.isEmpty()) read.histories = RankHistory::read(*reader, keys, bundle, 14);
        read.entries = savedEntries(read.saved ? *read.saved : saved, read.histories, !bundle.isEmpty());
        return read;
    }));
}

void KeywordResearchView::takeRead(quint64 generation, const QString &bundle, SavedRead read) {
    if (generation != m_historyGeneration) return;
    if (read.saved) {
        m_saved = std::move(*read.saved);
        m_savedRead = true;
        m_savedStale = false;
        showSaveRow();
        showTracking();
    }
    m_histories = std::move(read.histories);
    m_historiesBundle = bundle;
    if (!read.entries.isEmpty()) m_savedList->rowHeight();   // measured on this turn
    // The rows on the next turn, after the cards just shown are laid out.
    QMetaObject::invokeMethod(
        this,
        [this, generation, entries = std::move(read.entries)]() mutable {
            if (generation != m_historyGeneration) return;   // a newer read is on its way, or the list was rebuilt
            m_historyReading = false;
            m_savedCount->setText(CountText::of(m_saved.size()));
            m_savedList->setEntries(std::move(entries));
        },
        Qt::QueuedConnection);
}

void KeywordResearchView::build() {
    m_column = ScreenColumn::make(this, 20);
    auto *content = m_column->parentWidget();

    m_column->addWidget(new FeatureHeader(kTitle, kSubtitle, QStringLiteral("text.magnifyingglass"), content));
    auto *searchCard = buildSearchCard();
    m_column->addWidget(searchCard);

    // The result: save row, tiles, related terms, top apps.
    m_resultArea = new QWidget(content);
    m_resultColumn = new QVBoxLayout(m_resultArea);
    m_resultColumn->setContentsMargins(0, 0, 0, 0);
    m_resultColumn->setSpacing(20);
    m_column->addWidget(m_resultArea);

    // Empty state.
    m_emptyCard = spacedCard(20, 10, content);
    auto *emptyColumn = m_emptyCard->contentLayout();
    emptyColumn->addStretch(1);
    auto *sparkle = new QLabel(m_emptyCard);
    sparkle->setPixmap(SymbolIcon::icon(QStringLiteral("sparkle.magnifyingglass"), palette().color(QPalette::Highlight)).pixmap(44, 44));
    sparkle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(sparkle);
    auto *emptyTitle = headline(kPromptTitle, m_emptyCard);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyText = secondaryLabel(kPromptText,
                                     TextStyle::callout(), m_emptyCard);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_emptyCard->setMinimumHeight(260);
    m_column->addWidget(m_emptyCard);

    m_column->addStretch(1);

    // The tracking card and the saved keywords stay hidden until the saved
    // keywords are read: they are made on a later turn, once the top of the
    // screen has been drawn (or when the keywords come, if that is sooner).
    m_firstPaintWatch = searchCard;
    m_firstPaintWatch->installEventFilter(this);
}

// The error and loading cards are made the first time they show: the
// screen opens with neither.
void KeywordResearchView::makeErrorCard() {
    if (m_errorCard) return;
    m_errorCard = spacedCard(20, 8, m_column->parentWidget());
    auto *errorRow = new QHBoxLayout;
    errorRow->setSpacing(8);
    const auto red = TextStyle::failure(palette());
    errorRow->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), red, 16, m_errorCard));
    m_errorText = PlainLabel::wrapping(QString(), TextStyle::body(), m_errorCard);   // may quote the store search's answer
    m_errorText->setWordWrap(true);
    TextStyle::setForeground(m_errorText, red);
    errorRow->addLayout(RetryRow::make(m_errorText, m_errorCard, &m_searchRetry), 1);
    connect(m_searchRetry, &QPushButton::clicked, m_model, &KeywordResearchModel::retrySearch);
    m_errorCard->contentLayout()->addLayout(errorRow);
    // Under the search, above the loading card and the result.
    m_column->insertWidget(m_column->indexOf(m_loadingCard ? static_cast<QWidget *>(m_loadingCard) : m_resultArea), m_errorCard);
}

void KeywordResearchView::makeLoadingCard() {
    if (m_loadingCard) return;
    m_loadingCard = spacedCard(20, 0, m_column->parentWidget());
    auto *loadingRow = new QHBoxLayout;
    loadingRow->setSpacing(12);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new BusyIndicator(16, m_loadingCard));
    m_loadingText = secondaryLabel(QString(), TextStyle::body(), m_loadingCard);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    loadingRow->addWidget(m_loadingText);
    loadingRow->addStretch(1);
    m_loadingCard->contentLayout()->addLayout(loadingRow);
    m_loadingCard->setMinimumHeight(200);
    // Above the result.
    m_column->insertWidget(m_column->indexOf(m_resultArea), m_loadingCard);
}

bool KeywordResearchView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_firstPaintWatch && event->type() == QEvent::Paint) {
        m_firstPaintWatch->removeEventFilter(this);
        m_firstPaintWatch = nullptr;
        QMetaObject::invokeMethod(this, &KeywordResearchView::buildLowerCards, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void KeywordResearchView::buildLowerCards() {
    if (isBuilt()) return;
    if (m_firstPaintWatch) {
        m_firstPaintWatch->removeEventFilter(this);
        m_firstPaintWatch = nullptr;
    }
    auto *content = m_column->parentWidget();
    const int below = m_column->count() - 1;   // above the closing stretch
    m_column->insertWidget(below, buildTrackingCard());

    m_savedCard = spacedCard(20, 10, content);
    auto *savedHeader = new QHBoxLayout;
    savedHeader->setSpacing(6);
    savedHeader->addWidget(iconLabel(QStringLiteral("bookmark.fill"), palette().color(QPalette::Highlight), 16, m_savedCard));
    savedHeader->addWidget(headline(QStringLiteral("Saved keywords"), m_savedCard));
    savedHeader->addStretch(1);
    m_savedCount = secondaryLabel(QString(), TextStyle::caption(), m_savedCard);
    savedHeader->addWidget(m_savedCount);
    m_savedCard->contentLayout()->addLayout(savedHeader);
    m_savedList = new SavedKeywordList([this](const QString &term) { m_model->searchFor(term); },
                                       [this](const SavedKeyword &keyword) { removeKeyword(keyword); }, m_options.clock, m_savedCard);
    // The last-run line's age moves on with the rows' ages.
    auto *times = new QTimer(m_savedList);
    times->setInterval(SavedKeywordList::kTimesInterval);
    connect(times, &QTimer::timeout, this, [this] {
        if (isVisible()) showLastRun();
    });
    times->start();
    m_savedCard->contentLayout()->addWidget(m_savedList);
    m_column->insertWidget(below + 1, m_savedCard);

    showBundleID(trackedBundleID());
    showTracking();
    rebuildSavedList();
    Q_EMIT built();
}

QWidget *KeywordResearchView::buildSearchCard() {
    auto *searchCard = spacedCard(20, 8, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("magnifyingglass"), TextStyle::secondary(palette()), 18, searchCard));
    m_searchField = bareSearchField(kSearchPlaceholder, searchCard);
    m_searchField->setAccessibleName(QStringLiteral("Search term"));
    row->addWidget(m_searchField, 1);
    m_countryPicker = new StorefrontPicker(searchCard);
    for (const auto &[label, code] : KeywordTracking::pickerCountries()) m_countryPicker->addItem(label, code);
    m_countryPicker->setFixedWidth(110);
    // Its size comes from its font, not from measuring every flag (each
    // measure of one decodes its bitmap again): its width is fixed anyway.
    m_countryPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_countryPicker->setAccessibleName(QStringLiteral("Storefront"));
    row->addWidget(m_countryPicker);
    m_searchButton = new QPushButton(QStringLiteral("Search"), searchCard);
    makeProminent(m_searchButton);
    m_searchButton->setMinimumHeight(32);
    m_searchButton->setEnabled(false);
    row->addWidget(m_searchButton);
    searchCard->contentLayout()->addLayout(row);

    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->setSeed(text);
        m_model->seedChanged();
    });
    connect(m_searchField, &QLineEdit::returnPressed, m_model, &KeywordResearchModel::search);
    connect(m_searchButton, &QPushButton::clicked, m_model, &KeywordResearchModel::search);
    connect(m_countryPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setCountry(m_countryPicker->itemData(index).toString()); });

    m_searchCard = searchCard;
    return searchCard;
}

// Hidden until there is something to suggest or say: made the first time it shows.
void KeywordResearchView::makeSuggestionArea() {
    if (m_suggestionArea) return;
    m_suggestionArea = new QWidget(m_searchCard);
    auto *suggestions = new QVBoxLayout(m_suggestionArea);
    suggestions->setContentsMargins(0, 0, 0, 0);
    suggestions->setSpacing(4);
    suggestions->addWidget(divider(m_suggestionArea));
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(iconLabel(QStringLiteral("wand.and.stars"), palette().color(QPalette::Highlight), 12, m_suggestionArea));
    header->addWidget(secondaryLabel(QStringLiteral("Suggestions"), semibold(caption2()), m_suggestionArea));
    m_suggestionBusy = new BusyIndicator(12, m_suggestionArea);
    header->addWidget(m_suggestionBusy);
    m_suggestionMessage = secondaryLabel(QString(), TextStyle::caption(), m_suggestionArea);
    header->addWidget(m_suggestionMessage);
    header->addStretch(1);
    suggestions->addLayout(header);
    m_suggestionChips = new QWidget(m_suggestionArea);
    m_suggestionFlow = new FlowLayout(m_suggestionChips, 6);
    suggestions->addWidget(m_suggestionChips);
    m_searchCard->contentLayout()->addWidget(m_suggestionArea);
}

QWidget *KeywordResearchView::buildTrackingCard() {
    m_trackingCard = spacedCard(14, 8, m_column->parentWidget());
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("scope"), palette().color(QPalette::WindowText), 14, m_trackingCard));
    row->addWidget(textLabel(QStringLiteral("Track ranks for"), TextStyle::subheadline(), m_trackingCard));

    m_appMenuButton = new QToolButton(m_trackingCard);
    m_appMenuButton->setAutoRaise(true);
    m_appMenuButton->setIcon(SymbolIcon::icon(QStringLiteral("list.bullet.circle.fill"), palette().color(QPalette::Highlight)));
    m_appMenuButton->setIconSize(QSize(20, 20));
    m_appMenuButton->setToolTip(QStringLiteral("Pick from your App Store Connect apps"));
    m_appMenuButton->setAccessibleName(QStringLiteral("Pick from your App Store Connect apps"));
    m_appMenuButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_appMenuButton, &QToolButton::clicked, this, &KeywordResearchView::showAppPicker);
    row->addWidget(m_appMenuButton);

    m_bundleField = new QLineEdit(m_trackingCard);
    m_bundleField->setPlaceholderText(QStringLiteral("com.example.yourapp"));
    m_bundleField->setMaximumWidth(260);
    // Wide enough for an identifier as long as the placeholder, also when a
    // small window leaves the row little room.
    m_bundleField->setMinimumWidth(
        std::min(260, m_bundleField->fontMetrics().horizontalAdvance(m_bundleField->placeholderText()) + 24));
    m_bundleField->setAccessibleName(QStringLiteral("Tracked bundle ID"));
    connect(m_bundleField, &QLineEdit::returnPressed, this, &KeywordResearchView::submitBundleID);
    connect(m_bundleField, &QLineEdit::textChanged, this, &KeywordResearchView::showTracking);
    row->addWidget(m_bundleField, 1);

    // The buttons keep their places whatever the status says: each is as wide
    // as its widest text, Stop holds its room while hidden, and the status has
    // a line of its own below them.
    m_refreshButton = new QPushButton(m_trackingCard);
    makeProminent(m_refreshButton);
    m_refreshButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::HighlightedText)));
    connect(m_refreshButton, &QPushButton::clicked, this, &KeywordResearchView::refreshRanks);
    int refreshWidth = 0;
    for (const auto &text : {QStringLiteral("Refresh ranks now"), QStringLiteral("Refreshing\u2026")}) {
        m_refreshButton->setText(text);
        refreshWidth = std::max(refreshWidth, m_refreshButton->sizeHint().width());
    }
    m_refreshButton->setFixedWidth(refreshWidth);
    row->addWidget(m_refreshButton);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), m_trackingCard);
    m_stopButton->setIcon(SymbolIcon::icon(QStringLiteral("stop.fill"), palette().color(QPalette::ButtonText)));
    m_stopButton->setToolTip(QStringLiteral("Stop the rank refresh; the ranks checked so far are kept"));
    auto stopPolicy = m_stopButton->sizePolicy();
    stopPolicy.setRetainSizeWhenHidden(true);
    m_stopButton->setSizePolicy(stopPolicy);
    connect(m_stopButton, &QPushButton::clicked, m_model, &KeywordResearchModel::stopRankRefresh);
    row->addWidget(m_stopButton);
    row->addStretch(1);
    m_trackingCard->contentLayout()->addLayout(row);
    m_rankStatus = PlainLabel::wrapping(QString(), TextStyle::caption(), m_trackingCard, true);
    m_rankStatus->setWordWrap(true);
    m_trackingCard->contentLayout()->addWidget(m_rankStatus);
    m_trackingCard->contentLayout()->addWidget(divider(m_trackingCard));

    auto *autoRow = new QHBoxLayout;
    autoRow->setSpacing(10);
    m_autoRefresh = new ToggleSwitch(m_trackingCard);
    m_autoRefresh->setAccessibleName(QStringLiteral("Refresh automatically once per day"));
    connect(m_autoRefresh, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on != scheduler().autoRefresh()) scheduler().setAutoRefresh(on);
    });
    autoRow->addWidget(m_autoRefresh);
    autoRow->addWidget(iconLabel(QStringLiteral("clock.arrow.circlepath"), palette().color(QPalette::WindowText), 14, m_trackingCard));
    autoRow->addWidget(textLabel(QStringLiteral("Refresh automatically once per day"), TextStyle::body(), m_trackingCard));
    autoRow->addStretch(1);
    // The line grows with a partial pass, a failed attempt or keywords not
    // checked: it wraps in the room the row leaves, right-aligned, rather than
    // widening the page past the window.
    m_lastRun = PlainLabel::wrapping(QString(), TextStyle::caption(), m_trackingCard, true);
    m_lastRun->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    autoRow->addWidget(m_lastRun);
    m_trackingCard->contentLayout()->addLayout(autoRow);
    return m_trackingCard;
}

void KeywordResearchView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    m_searchField->setFocus();
    if (m_bundleField) showBundleID(trackedBundleID());   // an unsubmitted edit goes
}

QWidget *KeywordResearchView::loadingCard() const { return m_loadingCard; }
QWidget *KeywordResearchView::emptyCard() const { return m_emptyCard; }
QWidget *KeywordResearchView::errorCard() const { return m_errorCard; }
QWidget *KeywordResearchView::trackingCard() const { return m_trackingCard; }
QWidget *KeywordResearchView::savedCard() const { return m_savedCard; }

bool KeywordResearchView::isSavedListWhole() const { return m_savedList && !m_historyReading && m_savedList->isComplete(); }

QList<SavedKeywordRow *> KeywordResearchView::savedRows() const { return m_savedList ? m_savedList->rows() : QList<SavedKeywordRow *>{}; }

QStringList KeywordResearchView::suggestionChips() const {
    QStringList terms;
    if (!m_suggestionFlow) return terms;
    for (int i = 0; i < m_suggestionFlow->count(); ++i) {
        if (auto *chip = qobject_cast<ChipButton *>(m_suggestionFlow->itemAt(i)->widget())) terms.append(chip->term());
    }
    return terms;
}

QStringList KeywordResearchView::relatedChips() const {
    QStringList terms;
    if (!m_relatedFlow) return terms;
    for (int i = 0; i < m_relatedFlow->count(); ++i) {
        if (auto *chip = qobject_cast<ChipButton *>(m_relatedFlow->itemAt(i)->widget())) terms.append(chip->term());
    }
    return terms;
}

QStringList KeywordResearchView::metricTexts() const {
    QStringList texts;
    if (!m_tiles) return texts;
    for (auto *tile : m_tiles->findChildren<MetricTile *>(Qt::FindDirectChildrenOnly))
        texts.append(tile->label() + QLatin1Char('|') + tile->value() + QLatin1Char('|') + tile->caption());
    return texts;
}

void KeywordResearchView::showSearchState() {
    const auto &error = m_model->errorMessage();
    if (error) makeErrorCard();
    if (m_errorCard) {
        const auto &clock = m_options.clock ? *m_options.clock : Clock::system();
        // A Retry that failed again says when, or the button would look dead.
        m_errorText->setText(error.value_or(QString()) +
                             (error && m_model->searchFailedAgain() ? failedAgainNote(clock.now(), clock.timeZone()) : QString()));
        m_searchRetry->setVisible(m_model->canRetrySearch());
        // Retry pressed: the card goes while the search runs, and the focus to the search field, not down the page.
        ScreenColumn::setVisibleKeepingPlace(m_errorCard, error.has_value(), m_searchField);
    }
    const bool loading = m_model->isLoading();
    const bool hasResult = m_model->insight().has_value();
    if (loading) makeLoadingCard();
    if (m_loadingCard) {
        m_loadingText->setText(m_model->isWaitingForNetwork() ? QStringLiteral("Waiting for a network connection\u2026")
                                                              : QStringLiteral("Searching the App Store\u2026"));
        m_loadingCard->setVisible(loading);
    }
    m_resultArea->setVisible(!loading && hasResult);
    // A failure says why nothing is shown: the prompt to search doesn't stand under it.
    m_emptyCard->setVisible(!loading && !hasResult && !error.has_value());
    if (hasResult && m_model->insight() != m_shownInsight) rebuildResult();
}

void KeywordResearchView::showSuggestions() {
    const auto terms = m_model->autocomplete();
    const auto message = m_model->autocompleteMessage();
    const bool shows = m_model->isLoadingAutocomplete() || !terms.isEmpty() || message.has_value();
    if (!shows && !m_suggestionArea) return;
    makeSuggestionArea();
    m_suggestionArea->setVisible(shows);
    m_suggestionBusy->setVisible(m_model->isLoadingAutocomplete());
    m_suggestionMessage->setText(message.value_or(QString()));
    m_suggestionMessage->setVisible(message.has_value());
    if (suggestionChips() == terms) return;
    m_suggestionFlow->clear();
    for (const auto &term : terms) {
        auto *chip = new ChipButton(term, TextStyle::callout(), QMargins(10, 4, 10, 4), 0.12, m_suggestionChips);
        connect(chip, &ChipButton::clicked, this, [this, term] { m_model->searchFor(term); });
        m_suggestionFlow->addWidget(chip);
    }
    m_suggestionChips->setVisible(!terms.isEmpty());
}

void KeywordResearchView::rebuildResult() {
    m_shownInsight = m_model->insight();
    // A result can be saved to many countries: the sheet's flags are drawn on idle turns from now on, once a run.
    static bool sheetWarmedUp = false;
    if (!std::exchange(sheetWarmedUp, true)) IdleTurns::run(MultiCountrySheet::warmUpSteps());
    removeLayoutItems(m_resultColumn);
    m_relatedFlow = nullptr;
    m_relatedChips = nullptr;
    m_relatedCard = nullptr;
    m_translateButton = nullptr;
    const auto &insight = *m_shownInsight;

    // Save row.
    auto *saveRowWidget = new QWidget(m_resultArea);
    auto *saveColumn = new QVBoxLayout(saveRowWidget);
    saveColumn->setContentsMargins(0, 0, 0, 0);
    saveColumn->setSpacing(6);
    auto *saveRow = new QHBoxLayout;
    saveRow->setSpacing(10);
    saveRow->addStretch(1);
    // Cut to the room left beside the buttons (all of it in the tooltip): 31 codes never widen the page.
    m_alsoTracked = new ElidingLabel(Qt::ElideRight, saveRowWidget);
    m_alsoTracked->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_alsoTracked);
    m_alsoTracked->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_alsoTracked->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    saveRow->addWidget(m_alsoTracked);
    m_saveButton = new QPushButton(saveRowWidget);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (const auto existing = KeywordTracking::existingEntry(m_saved, m_shownInsight->term, m_model->country())) removeKeyword(*existing);
        else saveKeyword();
    });
    saveRow->addWidget(m_saveButton);
    m_multiButton = new QPushButton(QStringLiteral("Save to multiple countries\u2026"), saveRowWidget);
    m_multiButton->setIcon(SymbolIcon::icon(QStringLiteral("globe"), palette().color(QPalette::ButtonText)));
    m_multiButton->setToolTip(QStringLiteral("Track this term's rank across multiple App Store countries"));
    connect(m_multiButton, &QPushButton::clicked, this, &KeywordResearchView::openMultiCountrySheet);
    saveRow->addWidget(m_multiButton);
    saveColumn->addLayout(saveRow);
    // Right-aligned by the stretch before it, not by a layout alignment: an
    // aligned item gets one line's height, and a wrapped result line was cut to it.
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addStretch(1);
    m_saveStatus = new StatusLine(saveRowWidget);
    m_saveStatus->hide();
    statusRow->addWidget(m_saveStatus);
    saveColumn->addLayout(statusRow);
    m_resultColumn->addWidget(saveRowWidget);
    showSaveRow();

    // Metric tiles.
    m_tiles = new QWidget(m_resultArea);
    auto *tiles = new QHBoxLayout(m_tiles);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(16);
    const int popularity = insight.popularity();
    const int difficulty = insight.difficulty();
    const auto pal = palette();
    auto *popularityTile = new MetricTile(QStringLiteral("Popularity"), QString::number(popularity), tintColor(popularityTint(popularity), pal),
                                          popularityCaption(popularity), m_tiles);
    popularityTile->setToolTip(kPopularityHelp);
    tiles->addWidget(popularityTile, 1);
    tiles->addWidget(new MetricTile(QStringLiteral("Difficulty"), QString::number(difficulty), tintColor(difficultyTint(difficulty), pal),
                                    difficultyVerdict(difficulty), m_tiles), 1);
    tiles->addWidget(new MetricTile(QStringLiteral("Opportunity"), QString::number(100 - difficulty), tintColor(Tint::Green, pal),
                                    QStringLiteral("Inverse of difficulty"), m_tiles), 1);
    tiles->addWidget(new MetricTile(QStringLiteral("Title hits"), QString::number(insight.titleHits), tintColor(Tint::Orange, pal),
                                    QStringLiteral("Top apps using the term in their name"), m_tiles), 1);
    tiles->addWidget(new MetricTile(QStringLiteral("Avg rating"), formatRating(insight.averageRating), tintColor(Tint::Yellow, pal),
                                    QStringLiteral("Across results with ratings"), m_tiles), 1);
    m_resultColumn->addWidget(m_tiles);

    // Related terms.
    if (!insight.relatedTerms.isEmpty()) {
        m_relatedCard = spacedCard(20, 12, m_resultArea);
        auto *header = new QHBoxLayout;
        header->addWidget(headline(QStringLiteral("Related terms"), m_relatedCard));
        header->addStretch(1);
        m_translateButton = new QPushButton(m_relatedCard);
        m_translateButton->setIcon(SymbolIcon::icon(QStringLiteral("character.bubble"), palette().color(QPalette::ButtonText)));
        m_translateButton->setToolTip(QStringLiteral("Translate each related term to English using on-device AI"));
        connect(m_translateButton, &QPushButton::clicked, this, [this] {
            if (!m_shownInsight) return;
            QStringList terms;
            for (const auto &related : m_shownInsight->relatedTerms) terms.append(related.term);
            QCoro::connect(m_model->translate(terms), this, [] {});
        });
        header->addWidget(m_translateButton);
        m_relatedCard->contentLayout()->addLayout(header);
        auto *hint = secondaryLabel(QStringLiteral("Words appearing in competing titles. Click to drill in. Hover for English translation when available."),
                                    TextStyle::caption(), m_relatedCard);
        hint->setWordWrap(true);
        m_relatedCard->contentLayout()->addWidget(hint);
        m_relatedChips = new QWidget(m_relatedCard);
        m_relatedFlow = new FlowLayout(m_relatedChips, 8);
        m_relatedCard->contentLayout()->addWidget(m_relatedChips);
        m_resultColumn->addWidget(m_relatedCard);
        rebuildRelatedChips();
    }

    // Top apps.
    m_topAppsCard = spacedCard(20, 12, m_resultArea);
    auto *topHeader = new QHBoxLayout;
    // The term is the user's: a long one is cut in its middle, whole in the tooltip.
    auto *topTitle = new ElidingLabel(Qt::ElideMiddle, m_topAppsCard);
    topTitle->setFont(TextStyle::headline());
    topTitle->setFullText(QStringLiteral("Top apps for \"") + insight.term + QLatin1Char('"'));
    topHeader->addWidget(topTitle, 1);
    topHeader->addWidget(secondaryLabel(QStringLiteral("%1 shown").arg(insight.topApps.size()), TextStyle::caption(), m_topAppsCard));
    m_topAppsCard->contentLayout()->addLayout(topHeader);
    auto *grid = new AdaptiveGridLayout(280, 360, 14);
    for (const auto &app : insight.topApps) grid->addWidget(new AppCard(app, m_artwork, m_topAppsCard));
    m_topAppsCard->contentLayout()->addLayout(grid);
    m_resultColumn->addWidget(m_topAppsCard);
}

void KeywordResearchView::rebuildRelatedChips() {
    if (!m_relatedFlow || !m_shownInsight) return;
    const bool translating = m_model->isTranslating();
    m_translateButton->setText(translating ? QStringLiteral("Translating\u2026") : QStringLiteral("Translate to English"));
    ScreenColumn::setEnabledKeepingPlace(m_translateButton, !translating && m_model->country().toLower() != QStringLiteral("us"));

    m_relatedFlow->clear();
    const auto translations = m_model->translations();
    for (const auto &related : m_shownInsight->relatedTerms) {
        auto *chip = new ChipButton(related.term, TextStyle::body(), QMargins(12, 6, 12, 6), 0.15, m_relatedChips);
        const auto it = translations.constFind(related.term);
        if (it != translations.constEnd()) {
            if (it->toLower() != related.term.toLower()) {
                QFont italic = caption2();
                italic.setItalic(true);
                chip->addText(QStringLiteral("\u2192 ") + *it, italic, true);
            }
            chip->setToolTip(*it);
        } else {
            chip->setToolTip(QStringLiteral("Click to search this term"));
        }
        chip->addText(QString::number(related.weight), monospacedDigits(TextStyle::caption()), true);
        connect(chip, &ChipButton::clicked, this, [this, term = related.term] { m_model->searchFor(term); });
        m_relatedFlow->addWidget(chip);
    }
}

void KeywordResearchView::showSaveRow() {
    if (!m_shownInsight || !m_saveButton) return;
    const auto &term = m_shownInsight->term;
    const auto country = m_model->country();
    const auto alsoTracked = KeywordTracking::alsoTrackedText(KeywordTracking::otherCountries(m_saved, term, country));
    m_alsoTracked->setFullText(alsoTracked);
    m_alsoTracked->setToolTip(alsoTracked);
    m_alsoTracked->setVisible(!alsoTracked.isEmpty());
    const bool saved = KeywordTracking::existingEntry(m_saved, term, country).has_value();
    m_saveButton->setText(saved ? QStringLiteral("Saved \u00B7 remove") : QStringLiteral("Save keyword"));
    if (saved) {
        m_saveButton->setPalette(QPalette());
        tintButton(m_saveButton, tintColor(Tint::Yellow, palette()));
        m_saveButton->setIcon(SymbolIcon::icon(QStringLiteral("bookmark.fill"), tintColor(Tint::Yellow, palette())));
    } else {
        m_saveButton->setPalette(QPalette());
        makeProminent(m_saveButton);
        m_saveButton->setIcon(SymbolIcon::icon(QStringLiteral("bookmark"), palette().color(QPalette::HighlightedText)));
    }
}

void KeywordResearchView::showSaveFailure(const QString &prefix, const std::optional<QString> &error) {
    if (!m_saveStatus) return;
    if (error) m_saveStatus->setStatus(prefix + *error, StatusLine::Kind::failure);
    m_saveStatus->setVisible(error.has_value());
}

void KeywordResearchView::saveKeyword() {
    if (!m_shownInsight || !m_store) return;
    auto keyword = KeywordTracking::keywordFrom(*m_shownInsight, m_model->country());
    std::optional<QString> failure;
    if (auto error = m_store->insert(keyword)) failure = error->description();
    else showOwnWrite(keyword, true);
    showSaveFailure(QStringLiteral("Couldn't save the keyword: "), failure);
}

void KeywordResearchView::removeKeyword(const SavedKeyword &keyword) {
    if (!m_store) return;
    std::optional<QString> failure;
    if (auto error = m_store->remove(keyword)) failure = error->description();
    else showOwnWrite(keyword, false);
    showSaveFailure(QStringLiteral("Couldn't remove the keyword: "), failure);
}

void KeywordResearchView::showOwnWrite(const SavedKeyword &keyword, bool kept) {
    m_saved.removeIf([&](const SavedKeyword &held) { return held.id == keyword.id || (kept && held.compositeKey == keyword.compositeKey); });
    if (kept) {
        // Newest first; a keyword saved at the same moment as another stands after it, as the store lists them.
        const auto at = std::find_if(m_saved.cbegin(), m_saved.cend(), [&](const SavedKeyword &held) { return held.savedAt < keyword.savedAt; });
        m_saved.insert(at - m_saved.cbegin(), keyword);
    }
    showSaveRow();
    showTracking();
    rebuildSavedList();
}

void KeywordResearchView::openMultiCountrySheet() {
    if (!m_shownInsight || !m_store) return;
    m_multi.insight = m_shownInsight;
    m_multi.selection.clear();
    for (const auto &row : KeywordTracking::storefrontCountries()) m_multi.selection.insert(row.code);
    if (m_sheet) m_sheet->close();
    m_sheet = new MultiCountrySheet(m_multi, *m_store, m_saved, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    // The sheet closes once it has saved; its result line stays on the screen.
    connect(m_sheet, &QDialog::accepted, this, [this] {
        if (m_saveStatus && m_multi.status) {
            m_saveStatus->setStatus(*m_multi.status, StatusLine::Kind::success);
            m_saveStatus->show();
        }
    });
    m_sheet->open();
}

void KeywordResearchView::showBundleID(const QString &bundleID) {
    m_bundleField->setText(bundleID);
    // An identifier longer than the field shows its start, not its end.
    m_bundleField->setCursorPosition(0);
}

void KeywordResearchView::submitBundleID() {
    if (!isBuilt()) return;
    defaults().setValue(SearchKeys::trackedBundleID, trimSpacesAndTabs(m_bundleField->text()));
}

void KeywordResearchView::chooseApp(const ASCApp &app) {
    if (!isBuilt()) return;
    showBundleID(app.bundleId);
    defaults().setValue(SearchKeys::trackedBundleID, app.bundleId);
}

AppPickerPopup *KeywordResearchView::appPicker() const { return m_appPicker; }

void KeywordResearchView::showAppPicker() {
    if (!isBuilt()) return;
    const auto draft = m_bundleField->text();
    const auto apps = m_model->ascApps();
    auto *popup = new AppPickerPopup(
        QStringLiteral("Your apps"),
        {{QString(), AppPickerPopup::entriesFor(
                         apps, [](const ASCApp &app) { return app.name + QStringLiteral(" \u00B7 ") + app.bundleId; },
                         [&draft](const ASCApp &app) { return app.bundleId == draft; })}},
        this);
    m_appPicker = popup;
    connect(popup, &AppPickerPopup::chosen, this, [this, apps](const QString &id) {
        for (const auto &app : apps)
            if (app.id == id) return chooseApp(app);
    });
    popup->popUp(m_appMenuButton);
}

void KeywordResearchView::refreshRanks() {
    if (!isBuilt()) return;
    const auto trimmed = trimSpacesAndTabs(m_bundleField->text());
    if (trimmed.isEmpty() || m_model->isRefreshingRanks()) return;
    defaults().setValue(SearchKeys::trackedBundleID, trimmed);
    // Not tied to the screen: the refresh finishes and stores its ranks even when the screen closes.
    QCoro::connect(m_model->refreshRanksNow(m_store.data(), m_saved), m_model, [] {});
}

void KeywordResearchView::showTracking() {
    if (!isBuilt()) return;   // made on a later turn, which shows it
    const bool any = !m_saved.isEmpty();
    m_trackingCard->setVisible(any);
    m_savedCard->setVisible(any);
    m_appMenuButton->setVisible(!m_model->ascApps().isEmpty());
    const bool refreshing = m_model->isRefreshingRanks();
    m_refreshButton->setText(refreshing ? QStringLiteral("Refreshing\u2026") : QStringLiteral("Refresh ranks now"));
    // The pressed button hands the keyboard focus to Stop beside it, and Stop
    // hands it back at the end: left to Qt, it would go on down the page (to
    // the daily switch, where Space turns the daily refresh off) and the page
    // would scroll to it.
    if (refreshing) {
        ScreenColumn::setVisibleKeepingPlace(m_stopButton, true);
        ScreenColumn::setEnabledKeepingPlace(m_refreshButton, false, m_stopButton);
    } else {
        ScreenColumn::setEnabledKeepingPlace(m_refreshButton, !trimSpacesAndTabs(m_bundleField->text()).isEmpty());
        ScreenColumn::setVisibleKeepingPlace(m_stopButton, false, m_refreshButton);
    }
    const auto status = m_model->rankRefreshStatus();
    m_rankStatus->setVisible(status.has_value());
    m_rankStatus->setText(status.value_or(QString()));
    const QSignalBlocker block(m_autoRefresh);
    m_autoRefresh->setChecked(scheduler().autoRefresh());
    showLastRun();
}

void KeywordResearchView::showLastRun() {
    if (!m_lastRun) return;
    // What it says is kept with the runs, so the app's next launch says it too.
    m_lastRun->setText(scheduler().lastRunLine(now()));
    m_lastRun->setToolTip(scheduler().lastAttemptFailure());
}

void KeywordResearchView::rebuildSavedList() {
    if (!isBuilt()) return;   // made on a later turn, which fills it
    m_savedCount->setText(CountText::of(m_saved.size()));
    const auto tracked = trackedBundleID();
    // Histories of another tracked app are not shown; the ones of this app are being read.
    m_savedList->setEntries(savedEntries(m_saved, m_histories, !tracked.isEmpty() && m_historiesBundle == tracked));
}

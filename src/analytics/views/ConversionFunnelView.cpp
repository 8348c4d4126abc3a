/*
 * Draws the conversion funnel of one app from what ConversionFunnelModel holds, and exports its
 * figures as CSV or PNG. The model is the only source: its changed signal schedules a rebuild, and
 * rebuildSections deletes the section widgets and makes new ones, so state that must outlast a
 * pass is kept in the model or in members. User actions start coroutines on the model without
 * waiting for them, and their results come back through that signal. Exports end in flash or
 * showExportFailure, which share m_exportStatus and m_exportGeneration and rebuild to show the
 * outcome.
 */
#include "analytics/views/ConversionFunnelView.h"

#include "analytics/AnalyticsText.h"
#include "analytics/FunnelShareCard.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "analytics/views/DailyChart.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/StatusLine.h"
#include "ui/views/RetryRow.h"

#include <QClipboard>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace AnalyticsWidgets;

namespace {

// One stage of the funnel bars: a track and a bar of the stage's share (at least 20 points wide).
class StageBar : public QWidget {
public:
    // The fraction is kept as given and limited only when painting, so callers may pass a share
    // above 1.
    StageBar(double fraction, QColor color, QWidget *parent) : QWidget(parent), m_fraction(fraction), m_color(std::move(color)) {
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 8, 8);
        // The track is a faint wash of the palette's text colour, so it follows a light or dark
        // theme.
        QColor trackColor = palette().color(QPalette::WindowText);
        trackColor.setAlphaF(0.08);
        painter.fillPath(track, trackColor);
        // The share is limited to 0..1 before the minimum applies. In a widget 400 wide, 0.25
        // gives 100, 0.02 gives 8 and is raised to 20, and 3.0 gives 400. A share of zero
        // therefore still shows a stub of 20.
        const double width = std::max(double(rect().width()) * std::clamp(m_fraction, 0.0, 1.0), 20.0);
        QPainterPath bar;
        // The second limit matters in a widget narrower than 20, where the minimum alone would
        // reach past the right edge and cut off the rounded end.
        bar.addRoundedRect(QRectF(0, 0, std::min(width, double(rect().width())), rect().height()), 8, 8);
        QLinearGradient gradient(0, 0, width, 0);
        QColor start = m_color;
        start.setAlphaF(0.8);
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, m_color);
        painter.fillPath(bar, gradient);
    }

private:
    double m_fraction;
    QColor m_color;
};

// Picks the explanation for the not-ready card. Only two statuses are tested; the last text serves
// whatever else is passed, which from rebuildSections can only be "noInstances". A new status let
// through there needs its own branch here, or it gets that last text.
QString notReadyText(const QString &status) {
    if (status == QStringLiteral("noRequest")) {
        return QStringLiteral("Apple needs you to enable analytics reports for this app first. This is a one-time setup — click below and come back in roughly 24 hours.");
    }
    if (status == QStringLiteral("noReportsYet")) {
        return QStringLiteral("Apple has accepted the analytics request but hasn't produced any reports yet. This typically takes 24 hours after enabling. Come back tomorrow.");
    }
    return QStringLiteral("Apple has reports for this app but no daily data points have been generated yet. Usually means the app is brand new or hasn't had enough traffic to bucket. Check back in 24-48 hours.");
}

}

// The base class is initialised first, so it copies the credentials function and the store before
// options is moved into m_options. From there on the parameter is moved from, which is why the
// model is made from m_options.model.
ConversionFunnelView::ConversionFunnelView(Options options, QWidget *parent)
    : AnalyticsScreen(options.credentials, options.store, parent), m_options(std::move(options)) {
    m_model = std::make_unique<ConversionFunnelModel>(m_options.model);
    QVBoxLayout *column = makeScaffold(this, 16);
    column->addWidget(new FeatureHeader(QStringLiteral("Conversion Funnel"),
                                        QStringLiteral("App Store impressions → product page views → downloads. Pulled from the App Store Connect Analytics Reports API."),
                                        QStringLiteral("chart.bar.xaxis.ascending"), this));
    addSections(column, 16);

    connect(m_model.get(), &ConversionFunnelModel::changed, this, &ConversionFunnelView::scheduleRebuild);
    // The connection acts only on later changes, so the first content is built by hand. The model
    // must exist by now, since the sections read it.
    rebuild();
}

ConversionFunnelView::~ConversionFunnelView() = default;

// Asks the model for the app list with the credentials of this moment. It loads no funnel itself;
// readAnew is passed straight on, and reload sets it to true.
QCoro::Task<> ConversionFunnelView::loadApps(bool readAnew) {
    auto loading = m_model->loadApps(credentials(), readAnew);
    co_await std::move(loading);
}

// Starts the load for the app already selected in the model, which is why a new choice must be
// stored with select before this call. The empty callback is enough, as the outcome is drawn when
// the model reports a change.
void ConversionFunnelView::startFunnelLoad() { QCoro::connect(m_model->loadFunnel(credentials()), this, [] {}); }

// Serves both Refresh and Retry. The funnel is loaded only when the list is in state loaded and
// has an app; after a failed list load the apps are asked for again, even if earlier ones are
// still held.
void ConversionFunnelView::reload() {
    // Without a list, or with an empty one, Refresh asks for the apps again: there is no funnel to load.
    if (m_model->appsState() != ConversionFunnelModel::AppsState::loaded || m_model->apps().isEmpty()) {
        QCoro::connect(loadApps(true), this, [] {});
        return;
    }
    startFunnelLoad();
}

// Gives the text of any successful export, so "Saved …" as well as "CSV copied". A failure gives
// nullopt, the same as no export at all.
std::optional<QString> ConversionFunnelView::copyConfirm() const {
    if (!m_exportStatus || m_exportStatus->failed) return std::nullopt;
    return m_exportStatus->text;
}

void ConversionFunnelView::flash(const QString &message) {
    m_exportStatus = ExportStatus{message, false};
    // The number ties the timer to this message. If one export takes 5 and a second takes 6 before
    // the first timer fires, that timer finds 6 instead of 5 and leaves the newer message alone;
    // the second timer then clears it.
    const quint64 generation = ++m_exportGeneration;
    rebuild();
    QPointer<ConversionFunnelView> self(this);
    QTimer::singleShot(confirmationMs, this, [self, generation] {
        if (!self || self->m_exportGeneration != generation) return;
        self->m_exportStatus.reset();
        self->rebuild();
    });
}

void ConversionFunnelView::showExportFailure(const QString &message) {
    // A failure stays until the next export: the user must be able to read it.
    m_exportStatus = ExportStatus{message, true};
    // Raised although no timer is started here: otherwise the timer of a success shown just before
    // would still match and wipe the failure.
    ++m_exportGeneration;
    rebuild();
}

void ConversionFunnelView::copyCSV() {
    QGuiApplication::clipboard()->setText(m_model->csvText());
    flash(QStringLiteral("CSV copied"));
}

namespace {
// Proposes the name inside the Documents folder. A cancelled dialog returns an empty path, which
// both callers take as a quiet end.
QString chooseSaveFile(QWidget *parent, const QString &proposed, const QString &filter) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, QString(), folder + QLatin1Char('/') + proposed, filter);
}
}

// Writes the bytes and reports the outcome on the screen, so callers add no message of their own.
// Returns true only once the file is in place.
bool ConversionFunnelView::writeExport(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that replaces the target only on commit, so after a
    // failed open, short write or failed commit a file already at that path keeps its old content.
    // The tests stop at the first failure, and errorString then tells of that step.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        showExportFailure(QStringLiteral("Save failed: ") + file.errorString());
        return false;
    }
    flash(QStringLiteral("Saved ") + QFileInfo(path).fileName());
    return true;
}

// Asks for the path first, so a cancelled choice draws nothing. False means either cancelled, with
// no message and the earlier status left as it was, or failed, with the reason shown. A chooseFile
// function in the options takes the place of the dialog.
bool ConversionFunnelView::saveImage() {
    const QString proposed = m_model->imageFileName();
    const QString filter = QStringLiteral("PNG image (*.png)");
    const QString path = m_options.chooseFile ? m_options.chooseFile(proposed, filter) : chooseSaveFile(this, proposed, filter);
    if (path.isEmpty()) return false;
    const QImage image = FunnelShareCard::make(m_model->selectedAppName(QStringLiteral("App")), m_model->points()).render(2);
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded in memory before the target is opened, so an image that can't be drawn or
    // encoded never touches the chosen file.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        showExportFailure(QStringLiteral("Save failed: the image couldn't be drawn."));
        return false;
    }
    return writeExport(path, png);
}

// Writes the same text that copyCSV puts on the clipboard, here as UTF-8 bytes. The path and the
// result follow the rules of saveImage.
bool ConversionFunnelView::shareCSV() {
    const QString proposed = m_model->csvFileName();
    const QString filter = QStringLiteral("CSV text (*.csv)");
    const QString path = m_options.chooseFile ? m_options.chooseFile(proposed, filter) : chooseSaveFile(this, proposed, filter);
    if (path.isEmpty()) return false;
    return writeExport(path, m_model->csvText().toUtf8());
}

// Remakes the sections from top to bottom: header, notices, not-ready card, then the figures if
// there are any. Pointers to widgets of the previous pass are dead after clear, so what is
// compared or shown again between passes lives in members such as m_shownNotice and
// m_exportStatus.
void ConversionFunnelView::rebuildSections() {
    clear(m_sections);
    // Read once, so that the Refresh button and the notice of one pass agree about the
    // credentials.
    const auto state = credentialsState();
    const bool complete = state == CredentialsWatch::State::ready;

    // Header card: the app picker, the time of the last load and Refresh.
    auto *header = card(16, 0, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    QFont label = TextStyle::subheadline();
    label.setWeight(QFont::DemiBold);
    row->addWidget(iconText(QStringLiteral("app.fill"), QStringLiteral("App"), label, QColor(), header));
    // A long app name ends in "…" (whole in the tooltip), never cut mid-letter or widening the page.
    auto *picker = new AppPickerComboBox(QStringLiteral("App"), header);
    picker->setObjectName(QStringLiteral("appPicker"));
    picker->setMinimumWidth(200);
    if (m_model->apps().isEmpty()) {
        // Until apps are read the picker says why there are none: never "Loading…" once loading is over.
        switch (m_model->appsState()) {
        case ConversionFunnelModel::AppsState::loading: picker->addItem(QStringLiteral("Loading…"), QString()); break;
        case ConversionFunnelModel::AppsState::failed: picker->addItem(QStringLiteral("Couldn't load apps"), QString()); break;
        case ConversionFunnelModel::AppsState::idle: picker->addItem(QStringLiteral("\u2014"), QString()); break;
        case ConversionFunnelModel::AppsState::loaded: picker->addItem(QStringLiteral("No apps"), QString()); break;
        }
        // The one entry is a message, not an app, so it can't be chosen.
        picker->setEnabled(false);
    }
    for (const auto &app : m_model->apps()) picker->addItem(app.name, app.id);
    // findData gives -1 when no entry carries the selected id, and max turns that into 0, the
    // first entry.
    const int index = picker->findData(m_model->selectedAppID().value_or(QString()));
    picker->setCurrentIndex(std::max(index, 0));
    // activated comes only from the user's choice, not from setCurrentIndex, so a rebuild doesn't
    // start a load by itself. Choosing the current app again does load it once more.
    connect(picker, &QComboBox::activated, this, [this, picker](int at) {
        const QString id = picker->itemData(at).toString();
        if (id.isEmpty()) return;
        m_model->select(id);
        startFunnelLoad();
    });
    row->addWidget(picker);
    row->addStretch(1);
    if (const auto refreshed = m_model->lastRefreshed()) {
        row->addWidget(secondary(QStringLiteral("Updated ") + ProjectPickerBar::relativeDescription(*refreshed, m_model->clock().now()),
                                 TextStyle::caption(), header));
    }
    // Either load counts, the list's or the funnel's: both block Refresh and Retry, so neither
    // button starts a second load over a running one.
    const bool loading = m_model->isLoading() || m_model->appsState() == ConversionFunnelModel::AppsState::loading;
    auto *refresh = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")),
                                    loading ? QStringLiteral("Loading…") : QStringLiteral("Refresh"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setEnabled(!loading && complete);
    connect(refresh, &QPushButton::clicked, this, &ConversionFunnelView::reload);
    row->addWidget(refresh);
    header->contentLayout()->addLayout(row);
    m_sections->addWidget(header);

    // The notice card: missing credentials, else the status line, else the incomplete note.
    QString notice, noticeSymbol;
    // Reading and unreadable are tested before the general case, which would otherwise ask for a
    // key while the stored one is still being read or couldn't be. The model's status has its turn
    // only when the credentials are ready.
    if (state == CredentialsWatch::State::reading) {
        notice = CredentialsWatch::readingText();
        noticeSymbol = QStringLiteral("hourglass");
    } else if (state == CredentialsWatch::State::unreadable) {
        notice = keyringError();
        noticeSymbol = QStringLiteral("exclamationmark.triangle.fill");
    } else if (!complete) {
        notice = QStringLiteral("Add your App Store Connect API key in Settings (Ctrl+,) to use this feature.");
        noticeSymbol = QStringLiteral("key.slash");
    } else if (const auto status = m_model->status()) {
        notice = *status;
        noticeSymbol = QStringLiteral("info.circle.fill");
    }
    if (!notice.isEmpty()) {
        QPushButton *retry = nullptr;
        // Without ready credentials a retry could not succeed, so the button is left out and
        // noticeCard gets a null pointer.
        if (complete && m_model->canRetry()) {
            retry = RetryRow::button(this);
            retry->setObjectName(QStringLiteral("retryButton"));
            retry->setEnabled(!loading);
            connect(retry, &QPushButton::clicked, this, &ConversionFunnelView::reload);
        }
        auto *card = noticeCard(QStringLiteral("noticeCard"), noticeSymbol, notice, retry);
        m_sections->addWidget(card);
        // A new line may tell how Enable ended, the button gone with its card: it takes the focus waiting for it.
        // Not the line of a request held, which no press asked for just then: the page stays where the user has it.
        if (isVisible() && notice != m_shownNotice && !(notice == m_model->status() && m_model->statusIsHeld()))
            OutcomeLine::reveal(card, card->findChild<QWidget *>(QStringLiteral("noticeText")), this);
    }
    // Stored on every pass, also when empty or while the view is hidden. A line that stays through
    // several rebuilds thus takes the focus once at most, while one that goes away and later
    // returns counts as new.
    m_shownNotice = notice;
    // The note qualifies the figures below, so it needs points to refer to. It has its own card
    // and may stand beside the notice.
    if (complete && !m_model->incompleteNote().isEmpty() && !m_model->points().isEmpty()) {
        m_sections->addWidget(noticeCard(QStringLiteral("incompleteCard"), QStringLiteral("exclamationmark.triangle.fill"), m_model->incompleteNote()));
    }

    // The not-ready card.
    const QString provider = m_model->providerStatus();
    // Any other status, an empty one included, gives no card.
    if (provider == QStringLiteral("noRequest") || provider == QStringLiteral("noReportsYet") || provider == QStringLiteral("noInstances")) {
        auto *notReady = card(20, 10, this);
        notReady->setObjectName(QStringLiteral("notReadyCard"));
        notReady->contentLayout()->addWidget(iconText(QStringLiteral("clock.badge.exclamationmark.fill"),
                                                      QStringLiteral("Analytics reports aren't ready yet"), TextStyle::headline(),
                                                      Tint::orange(), notReady));
        auto *explanation = secondary(notReadyText(provider), TextStyle::callout(), notReady);
        explanation->setObjectName(QStringLiteral("notReadyText"));
        explanation->setWordWrap(true);
        notReady->contentLayout()->addWidget(explanation);
        if (provider == QStringLiteral("noRequest")) {
            // The label for reading first wins over "Requesting…" when both hold.
            auto *enable = new QPushButton(SymbolIcon::icon(QStringLiteral("play.fill")),
                                           m_model->readsFirst()          ? UnansweredWrite::readingLabel()
                                           : m_model->isCreatingRequest() ? QStringLiteral("Requesting…")
                                                                          : QStringLiteral("Enable analytics reports for this app"),
                                           notReady);
            enable->setObjectName(QStringLiteral("enableButton"));
            enable->setDefault(true);
            // Reading first doesn't disable the button; only a request under way or the lack of a
            // selected app does.
            enable->setEnabled(!m_model->isCreatingRequest() && m_model->selectedAppID().has_value());
            // The app is captured when the button is made, so the request goes to the app this
            // card describes, even if the selection changes before the next rebuild.
            connect(enable, &QPushButton::clicked, this, [this, app = m_model->selectedAppID().value_or(QString())] {
                OutcomeLine::expect(this);   // the button goes as the request starts: the focus waits on the screen for the line
                QCoro::connect(m_model->enableReports(app, credentials()), this, [] {});
            });
            auto *buttonRow = new QHBoxLayout;
            buttonRow->addWidget(enable);
            buttonRow->addStretch(1);
            notReady->contentLayout()->addLayout(buttonRow);
        }
        m_sections->addWidget(notReady);
    }

    const auto &points = m_model->points();
    // Without points the page ends here. The share row is left out too, so no export can be
    // started from the page without figures, and an export status still held isn't shown.
    if (points.isEmpty()) return;
    const auto totals = m_model->totals();
    const QLocale locale;

    // Stage tiles.
    auto *tilesWidget = new QWidget(this);
    tilesWidget->setObjectName(QStringLiteral("stageTiles"));
    auto *tiles = new QHBoxLayout(tilesWidget);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(12);
    struct Tile {
        const char *symbol;
        QColor color;
        QString value;
        const char *caption;
    };
    // Rates arrive as fractions: 0.034 becomes "3.4%". The overall rate gets two decimals because
    // it is the smallest: 0.0034 reads "0.34%", where one decimal would leave "0.3%".
    const Tile tileList[] = {
        {"eye.fill", Tint::blue(), AnalyticsText::compactCount(totals.impressions, locale), "Impressions"},
        {"doc.text.image.fill", Tint::purple(), AnalyticsText::compactCount(totals.pageViews, locale), "Page views"},
        {"square.and.arrow.down.fill", Tint::green(), AnalyticsText::compactCount(totals.downloads, locale), "Downloads"},
        {"arrow.right", Tint::indigo(), QString::asprintf("%.1f%%", totals.pageRate * 100), "Imp → Page"},
        {"arrow.right", Tint::teal(), QString::asprintf("%.1f%%", totals.conversionRate * 100), "Page → DL"},
        {"trophy.fill", Tint::pink(), QString::asprintf("%.2f%%", totals.overallRate * 100), "Overall conv"},
    };
    for (const auto &tile : tileList) {
        auto *cell = new QFrame(tilesWidget);
        cell->setObjectName(QStringLiteral("tile"));
        // The selector names the tile because QLabel is itself a QFrame: a bare QFrame rule would
        // also give the labels inside a background and rounded corners.
        cell->setStyleSheet(QStringLiteral("QFrame#tile { background: palette(alternate-base); border-radius: 10px; }"));
        auto *layout = new QVBoxLayout(cell);
        layout->setContentsMargins(4, 12, 4, 12);
        layout->setSpacing(2);
        layout->addWidget(icon(QLatin1String(tile.symbol), tile.color, 14, cell), 0, Qt::AlignHCenter);
        QFont value = TextStyle::headline();
        value.setPointSizeF(value.pointSizeF() * 1.25);
        value.setWeight(QFont::Bold);
        auto *valueLabel = text(tile.value, monospaceDigits(value), cell);
        valueLabel->setObjectName(QStringLiteral("value"));
        valueLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(valueLabel);
        // The captions hold "→", which Latin-1 lacks, so they are decoded as UTF-8; the symbol
        // names are plain ASCII.
        auto *caption = secondary(QString::fromUtf8(tile.caption), TextStyle::caption(), cell);
        caption->setAlignment(Qt::AlignHCenter);
        layout->addWidget(caption);
        // Equal stretch gives the six tiles the same share of the row, however long their values
        // are.
        tiles->addWidget(cell, 1);
    }
    m_sections->addWidget(tilesWidget);

    // Funnel bars.
    auto *bars = card(20, 14, this);
    bars->setObjectName(QStringLiteral("barsCard"));
    bars->contentLayout()->addWidget(iconText(QStringLiteral("chart.bar.xaxis.ascending"),
                                              QStringLiteral("Funnel (last ") + AnalyticsText::days(points.size()) + u')', TextStyle::headline(), QColor(), bars));
    // Both later stages are measured against impressions, not against the stage before. With 1000
    // impressions, 250 page views and 40 downloads the bars get 1.0, 0.25 and 0.04. The minimum of
    // 1 avoids a division by zero: 0 impressions and 3 downloads give 3.0, which StageBar limits
    // to a full bar.
    const double base = double(std::max<qint64>(totals.impressions, 1));
    const struct {
        const char *name;
        qint64 value;
        QColor color;
        double fraction;
    } stages[] = {{"Impressions", totals.impressions, Tint::blue(), 1.0},
                  {"Product page views", totals.pageViews, Tint::purple(), double(totals.pageViews) / base},
                  {"Downloads", totals.downloads, Tint::green(), double(totals.downloads) / base}};
    for (const auto &stage : stages) {
        auto *line = new QHBoxLayout;
        QFont name = TextStyle::subheadline();
        name.setWeight(QFont::DemiBold);
        line->addWidget(text(QLatin1String(stage.name), name, bars));
        line->addStretch(1);
        QFont value = monospaceDigits(TextStyle::callout());
        value.setWeight(QFont::Bold);
        // The bars show the whole number in the user's locale, where the tiles above show it
        // shortened.
        line->addWidget(text(locale.toString(stage.value), value, bars));
        bars->contentLayout()->addLayout(line);
        bars->contentLayout()->addWidget(new StageBar(stage.fraction, stage.color, bars));
    }
    m_sections->addWidget(bars);

    // Daily trend.
    auto *trend = card(20, 8, this);
    trend->setObjectName(QStringLiteral("trendCard"));
    trend->contentLayout()->addWidget(iconText(QStringLiteral("chart.xyaxis.line"), QStringLiteral("Daily trend"), TextStyle::headline(), QColor(), trend));
    auto *chart = new DailyChart(280, true, trend);
    DailyChart::Series impressions{QStringLiteral("Impressions"), Tint::blue(), {}, false};
    DailyChart::Series pageViews{QStringLiteral("Page views"), Tint::purple(), {}, false};
    DailyChart::Series downloads{QStringLiteral("Downloads"), Tint::green(), {}, false};
    // One pass fills the three series, so they have the same dates in the same order.
    for (const auto &point : points) {
        impressions.points.append({point.date, double(point.impressions)});
        pageViews.points.append({point.date, double(point.productPageViews)});
        downloads.points.append({point.date, double(point.downloads)});
    }
    chart->setSeries({impressions, pageViews, downloads});
    trend->contentLayout()->addWidget(chart);
    m_sections->addWidget(trend);

    // Share row.
    auto *share = card(20, 6, this);
    share->setObjectName(QStringLiteral("shareCard"));
    auto *shareRow = new QHBoxLayout;
    shareRow->setSpacing(10);
    shareRow->addWidget(iconText(QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("Share this funnel"), label, QColor(), share));
    shareRow->addStretch(1);
    auto *copy = new QPushButton(SymbolIcon::icon(QStringLiteral("doc.on.clipboard")), QStringLiteral("Copy CSV"), share);
    connect(copy, &QPushButton::clicked, this, &ConversionFunnelView::copyCSV);
    auto *save = new QPushButton(SymbolIcon::icon(QStringLiteral("photo.fill")), QStringLiteral("Save image…"), share);
    // The result is dropped on purpose: the outcome reaches the user through m_exportStatus.
    connect(save, &QPushButton::clicked, this, [this] { saveImage(); });
    auto *shareButton = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Share…"), share);
    shareButton->setToolTip(QStringLiteral("Save the daily figures as a CSV file"));
    shareButton->setDefault(true);
    connect(shareButton, &QPushButton::clicked, this, [this] { shareCSV(); });
    shareRow->addWidget(copy);
    shareRow->addWidget(save);
    shareRow->addWidget(shareButton);
    share->contentLayout()->addLayout(shareRow);
    // The status is drawn from the member, so a rebuild caused by the model in the meantime keeps
    // the message until its timer or the next export replaces it.
    if (m_exportStatus) {
        auto *status = new StatusLine(share);
        status->setObjectName(QStringLiteral("exportStatus"));
        status->setStatus(m_exportStatus->text, m_exportStatus->failed ? StatusLine::Kind::failure : StatusLine::Kind::success);
        share->contentLayout()->addWidget(status);
    }
    m_sections->addWidget(share);
}

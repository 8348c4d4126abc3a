#include "analytics/views/CrashesView.h"

#include "analytics/AnalyticsText.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/RetryRow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace AnalyticsWidgets;

const QString CrashesView::metricKitDocs = QStringLiteral("https://developer.apple.com/documentation/metrickit");

namespace {

QColor severityColor(CrashesModel::Severity severity, const QPalette &palette) {
    switch (severity) {
    case CrashesModel::Severity::none: return Tint::green();
    case CrashesModel::Severity::low: return Tint::yellow();
    case CrashesModel::Severity::high: return Tint::orange();
    case CrashesModel::Severity::unknown: break;
    }
    return TextStyle::secondary(palette);
}

QString weightText(double weight) { return QLocale().toString(weight, 'g', 6); }

// The round severity badge of a build row.
class Badge : public QWidget {
public:
    Badge(QColor color, bool crashed, QWidget *parent) : QWidget(parent), m_color(std::move(color)), m_crashed(crashed) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.16);
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
        const QIcon mark = SymbolIcon::icon(m_crashed ? QStringLiteral("exclamationmark") : QStringLiteral("checkmark"), m_color);
        mark.paint(&painter, rect().adjusted(9, 9, -9, -9));
    }

private:
    QColor m_color;
    bool m_crashed;
};

}

CrashesView::CrashesView(Options options, QWidget *parent)
    : AnalyticsScreen(options.credentials, options.store, parent), m_options(std::move(options)) {
    m_model = std::make_unique<CrashesModel>(m_options.model);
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
    busy->setObjectName(QStringLiteral("busy"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(40, 6);
    busy->setVisible(false);
    buttons->addWidget(busy);
    auto *refreshButton = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh crash diagnostics from App Store Connect"));
    connect(refreshButton, &QPushButton::clicked, this, [this] { QCoro::connect(refresh(), this, [] {}); });
    buttons->addWidget(refreshButton);
    controls->addLayout(buttons);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(secondary(QStringLiteral("Signatures"), TextStyle::caption(), this));
    auto *typePicker = new QComboBox(this);
    typePicker->setObjectName(QStringLiteral("typePicker"));
    for (auto type : {ASC::DiagnosticType::hangs, ASC::DiagnosticType::launches, ASC::DiagnosticType::diskWrites}) {
        typePicker->addItem(CrashesModel::typeTitle(type), int(type));
    }
    typePicker->setToolTip(QStringLiteral("The diagnostic signatures listed under each build"));
    connect(typePicker, &QComboBox::activated, this, [this, typePicker](int index) {
        m_model->setDiagnosticType(ASC::DiagnosticType(typePicker->itemData(index).toInt()));
        QCoro::connect(refresh(), this, [] {});
    });
    typeRow->addWidget(typePicker);
    controls->addLayout(typeRow);
    auto *spikeRow = new QHBoxLayout;
    auto *spikeSwitch = new ToggleSwitch(this);
    spikeSwitch->setObjectName(QStringLiteral("spikeSwitch"));
    spikeSwitch->setChecked(m_model->spikeAlertsEnabled());
    spikeSwitch->setToolTip(QStringLiteral("Send a desktop notification when a build's crashes grow >50% (and ≥5 absolute) since the previous refresh."));
    connect(spikeSwitch, &ToggleSwitch::toggled, this, [this](bool on) { m_model->setSpikeAlertsEnabled(on); });
    spikeRow->addStretch(1);
    spikeRow->addWidget(spikeSwitch);
    spikeRow->addWidget(text(QStringLiteral("Notify on spikes"), TextStyle::caption(), this));
    controls->addLayout(spikeRow);
    header->addLayout(controls);
    column->addLayout(header);

    addSections(column, 18);

    m_paced = new QTimer(this);
    m_paced->setSingleShot(true);
    connect(m_paced, &QTimer::timeout, this, &CrashesView::scheduleRebuild);
    connect(m_model.get(), &CrashesModel::changed, this, [this, busy] {
        const bool loading = m_model->status() == CrashesModel::Status::loading;
        busy->setVisible(loading);
        if (loading && m_lastRebuild.isValid() && m_lastRebuild.elapsed() < rebuildPaceMs) {
            if (!m_paced->isActive()) m_paced->start(int(rebuildPaceMs - m_lastRebuild.elapsed()));
            return;
        }
        m_paced->stop();
        scheduleRebuild();
    });
    connect(m_model.get(), &CrashesModel::expandedChanged, this, &CrashesView::scheduleRebuild);
    rebuild();
}

CrashesView::~CrashesView() = default;

QCoro::Task<> CrashesView::appear() {
    if (!m_model->rows().isEmpty()) co_return;
    auto loading = m_model->load(credentials(), false);
    co_await std::move(loading);
}

QCoro::Task<> CrashesView::refresh() {
    auto loading = m_model->load(credentials(), true);
    co_await std::move(loading);
}

void CrashesView::rebuildSections() {
    m_lastRebuild.start();
    clear(m_sections);
    // Saved credentials whose key the keyring hasn't handed over yet: loading, not "connect".
    if (const auto state = credentialsState(); state == CredentialsWatch::State::reading) {
        m_sections->addWidget(noticeCard(QStringLiteral("noticeCard"), QStringLiteral("hourglass"), CredentialsWatch::readingText()));
        return;
    } else if (state == CredentialsWatch::State::unreadable) {
        m_sections->addWidget(noticeCard(QStringLiteral("noticeCard"), QStringLiteral("exclamationmark.triangle.fill"), keyringError()));
        return;
    }
    if (!credentials().isComplete()) {
        auto *connect = card(14, 6, this);
        connect->setObjectName(QStringLiteral("credentialsCard"));
        connect->contentLayout()->addWidget(icon(QStringLiteral("key.fill"), Tint::orange(), 28, connect));
        connect->contentLayout()->addWidget(text(QStringLiteral("Connect App Store Connect to enable crash tracking"), TextStyle::headline(), connect));
        auto *hint = secondary(QStringLiteral("Settings → App Store Connect → paste your API key, key ID and issuer ID. Tolvaren then pulls diagnostics for every app on the account."),
                               TextStyle::body(), connect);
        hint->setWordWrap(true);
        connect->contentLayout()->addWidget(hint);
        m_sections->addWidget(connect);
        return;
    }

    // Tiles.
    const auto tiles = m_model->tiles();
    auto *tilesWidget = new QWidget(this);
    auto *tileRow = new QHBoxLayout(tilesWidget);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    const auto tile = [&](const QString &title, const QString &symbol, const QColor &color, const QString &value, const QString &help) {
        auto *glass = card(14, 4, tilesWidget);
        glass->setObjectName(QStringLiteral("tile.") + title);
        glass->setToolTip(help);
        QFont small = TextStyle::caption();
        small.setWeight(QFont::Bold);
        auto *label = iconText(symbol, title, small, QColor(), glass);
        glass->contentLayout()->addWidget(label);
        QFont big = TextStyle::title2();
        big.setWeight(QFont::Bold);
        auto *valueLabel = tinted(value, monospaceDigits(big), color, glass);
        valueLabel->setObjectName(QStringLiteral("value"));
        glass->contentLayout()->addWidget(valueLabel);
        tileRow->addWidget(glass, 1);
    };
    // The tiles sum the rows shown, also while a load fills them or after it
    // stopped; with no row they are unknown ("—"), never a reassuring zero.
    const bool read = m_model->status() == CrashesModel::Status::ok || !m_model->rows().isEmpty();
    const QString unknown = QStringLiteral("—");
    const QColor unknownTint = TextStyle::secondary(palette());
    const auto figure = [&](const auto &value) { return read && value ? QString::number(*value) : unknown; };
    QColor totalTint = unknownTint;
    if (read && tiles.totalCrashes) {
        if (*tiles.totalCrashes != 0) totalTint = Tint::orange();
        else if (!tiles.partial) totalTint = Tint::green();
    }
    const QString partialNote = read && tiles.partial
                                    ? QStringLiteral(" Some figures aren't read yet or couldn't be read, so this may be too low.")
                                    : QString();
    tile(QStringLiteral("Total crashes"), QStringLiteral("exclamationmark.octagon.fill"), totalTint, figure(tiles.totalCrashes),
         QStringLiteral("Sum of the crashes App Store Connect reports for the app versions of the builds below.") + partialNote);
    tile(QStringLiteral("Affected builds"), QStringLiteral("shippingbox.fill"), read && tiles.affectedBuilds ? Tint::blue() : unknownTint,
         figure(tiles.affectedBuilds), QStringLiteral("Number of builds in the window whose version has at least one crash reported.") + partialNote);
    tile(QStringLiteral("Top signature"), QStringLiteral("list.number"), read && tiles.topSignature ? Tint::purple() : unknownTint,
         read && tiles.topSignature ? weightText(*tiles.topSignature) : unknown,
         QStringLiteral("Highest single signature weight across all builds, for the signature type chosen above."));
    tile(QStringLiteral("Apps tracked"), QStringLiteral("app.fill"), read ? Tint::indigo() : unknownTint,
         read ? QString::number(tiles.appsTracked) : unknown, QStringLiteral("Number of apps Tolvaren is pulling diagnostics for."));
    m_sections->addWidget(tilesWidget);

    // Status.
    const auto status = m_model->status();
    const auto progressLine = [&](QWidget *parent) {
        auto *progress = secondary(m_model->progressText(), TextStyle::caption(), parent);
        progress->setObjectName(QStringLiteral("progress"));
        return progress;
    };
    if (status == CrashesModel::Status::paused) {
        auto *paused = card(14, 6, this);
        paused->setObjectName(QStringLiteral("pausedCard"));
        paused->contentLayout()->addWidget(iconText(QStringLiteral("hourglass"), m_model->progressText(), TextStyle::body(),
                                                    TextStyle::accent(palette()), paused));
        auto *message = secondary(m_model->pauseText(), TextStyle::caption(), paused);
        message->setObjectName(QStringLiteral("pauseMessage"));
        message->setWordWrap(true);
        paused->contentLayout()->addWidget(message);
        m_sections->addWidget(paused);
    } else if (status == CrashesModel::Status::idle || status == CrashesModel::Status::loading) {
        auto *loading = card(14, 6, this);
        loading->setObjectName(QStringLiteral("loadingCard"));
        loading->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.octagon.fill"),
                                                     QStringLiteral("Pulling crash diagnostics across your apps…"), TextStyle::body(),
                                                     TextStyle::accent(palette()), loading));
        loading->contentLayout()->addWidget(secondary(QStringLiteral("ASC aggregates MetricKit reports a few hours after a build ships."),
                                                      TextStyle::caption(), loading));
        auto *spinner = new QProgressBar(loading);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(60, 6);
        if (!m_model->progressText().isEmpty()) loading->contentLayout()->addWidget(progressLine(loading));
        loading->contentLayout()->addWidget(spinner);
        m_sections->addWidget(loading);
    } else if (status == CrashesModel::Status::error) {
        auto *error = card(14, 6, this);
        error->setObjectName(QStringLiteral("errorCard"));
        QFont semibold = TextStyle::body();
        semibold.setWeight(QFont::DemiBold);
        error->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Couldn't load crash diagnostics"),
                                                   semibold, Tint::orange(), error));
        auto *message = secondary(m_model->errorMessage(), TextStyle::caption(), error);
        message->setObjectName(QStringLiteral("errorMessage"));
        message->setWordWrap(true);
        message->setMaximumHeight(QFontMetrics(message->font()).lineSpacing() * 4 + 2);
        error->contentLayout()->addWidget(message);
        // What was read before the failure stays listed below it.
        if (!m_model->rows().isEmpty()) error->contentLayout()->addWidget(progressLine(error));
        auto *retry = RetryRow::button(error);
        connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(refresh(), this, [] {}); });
        error->contentLayout()->addWidget(retry, 0, Qt::AlignLeft);
        m_sections->addWidget(error);
    }
    // Apps that couldn't be read are named also when no build could be listed at all.
    if (status != CrashesModel::Status::idle && status != CrashesModel::Status::loading) {
        if (!m_model->problems().isEmpty()) {
            auto *problems = card(14, 4, this);
            problems->setObjectName(QStringLiteral("problemsCard"));
            problems->contentLayout()->addWidget(iconText(QStringLiteral("exclamationmark.triangle.fill"),
                                                          QStringLiteral("Some apps couldn't be read"), TextStyle::headline(), Tint::orange(), problems));
            for (const auto &problem : m_model->problems()) {
                auto *line = secondary(problem.appName + QStringLiteral(": ") + problem.description, TextStyle::caption(), problems);
                line->setWordWrap(true);
                problems->contentLayout()->addWidget(line);
            }
            m_sections->addWidget(problems);
        }
    }
    if (status == CrashesModel::Status::ok && m_model->rows().isEmpty()) {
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
        m_sections->addWidget(empty);
    } else if (!m_model->rows().isEmpty()) {
        // While a load runs, paused or stopped, the apps it has so far are listed under its card.
        auto *rowsWidget = new QWidget(this);
        rowsWidget->setObjectName(QStringLiteral("buildRows"));
        auto *rows = new QVBoxLayout(rowsWidget);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        for (const auto &row : m_model->sortedRows()) rows->addWidget(buildRow(row));
        m_sections->addWidget(rowsWidget);
    }

    // How this works.
    auto *how = card(14, 6, this);
    QFont small = TextStyle::caption();
    small.setWeight(QFont::Bold);
    how->contentLayout()->addWidget(iconText(QStringLiteral("info.circle"), QStringLiteral("How this works"), small, TextStyle::secondary(palette()), how));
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
    m_sections->addWidget(how);
}

QWidget *CrashesView::buildRow(const CrashesModel::Row &row) {
    const auto severity = CrashesModel::severity(row);
    const QColor color = severityColor(severity, palette());
    const bool expanded = m_model->expandedBuildID() == row.build.buildID;

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("build_") + QString::number(qHash(row.build.buildID)));
    frame->setProperty("buildID", row.build.buildID);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid rgba(128,128,128,0.4); border-radius: 12px; }").arg(frame->objectName()));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);

    auto *headerButton = new QToolButton(frame);
    headerButton->setObjectName(QStringLiteral("rowHeader"));
    headerButton->setAutoRaise(true);
    headerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerButton->setMinimumHeight(44);
    auto *header = new QHBoxLayout(headerButton);
    header->setContentsMargins(4, 4, 4, 4);
    header->setSpacing(12);
    header->addWidget(new Badge(color, row.crashes.value_or(0) != 0 || !row.crashes, headerButton));
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    QString line = row.build.appName + QStringLiteral(" · ") + row.build.displayVersion();
    if (row.build.uploadedDate) line += QStringLiteral(" · ") + ProjectPickerBar::relativeDescription(*row.build.uploadedDate, QDateTime::currentDateTimeUtc());
    QFont semibold = TextStyle::body();
    semibold.setWeight(QFont::DemiBold);
    // Both lines take the width left beside the figures and end in "…" when it runs out, the whole text in the tooltip.
    auto *lineLabel = new ElidingLabel(Qt::ElideRight, headerButton);
    lineLabel->setFont(semibold);
    lineLabel->setFullText(line);
    middle->addWidget(lineLabel);
    QString summary = CrashesModel::summary(row);
    if (!row.sharedWith.isEmpty()) summary += QStringLiteral(" Shared with build ") + row.sharedWith.join(QStringLiteral(", ")) + QLatin1Char('.');
    summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto *summaryLabel = new ElidingLabel(Qt::ElideRight, headerButton);
    summaryLabel->setFont(TextStyle::caption());
    TextStyle::makeSecondary(summaryLabel);
    summaryLabel->setFullText(summary);
    summaryLabel->setObjectName(QStringLiteral("summary"));
    middle->addWidget(summaryLabel);
    header->addLayout(middle, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    QFont bold = monospaceDigits(TextStyle::headline());
    bold.setWeight(QFont::Bold);
    auto *total = tinted(row.crashes ? QString::number(*row.crashes) : QStringLiteral("—"), bold, color, headerButton);
    total->setObjectName(QStringLiteral("total"));
    total->setAlignment(Qt::AlignRight);
    right->addWidget(total);
    auto *count = secondary(CrashesModel::signatureCount(row.build.signatures.size()), TextStyle::caption(), headerButton);
    count->setAlignment(Qt::AlignRight);
    right->addWidget(count);
    header->addLayout(right);
    header->addWidget(icon(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), TextStyle::secondary(palette()), 14, headerButton));
    for (QWidget *child : headerButton->findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerButton->setToolTip(line + QLatin1Char('\n') + summary);
    headerButton->setMinimumHeight(header->sizeHint().height());
    const QString buildID = row.build.buildID;
    connect(headerButton, &QToolButton::clicked, this, [this, buildID] { m_model->toggleExpanded(buildID); });
    layout->addWidget(headerButton);

    if (expanded && !row.build.signatures.isEmpty()) {
        layout->addWidget(divider(1, frame));
        auto *list = new QFrame(frame);
        list->setObjectName(QStringLiteral("signatures"));
        auto *listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(8, 8, 8, 8);
        listLayout->setSpacing(6);
        QFont heading = TextStyle::caption();
        heading.setWeight(QFont::Bold);
        listLayout->addWidget(secondary(CrashesModel::signatureHeading(m_model->diagnosticType()), heading, list));
        const auto &signatures = row.build.signatures;
        for (qsizetype i = 0; i < std::min<qsizetype>(signatures.size(), CrashesModel::visibleSignatures); ++i) {
            auto *entry = new QHBoxLayout;
            QFont weightFont = monospaceDigits(TextStyle::caption());
            weightFont.setWeight(QFont::Bold);
            auto *weight = tinted(weightText(signatures[i].weight), weightFont, Tint::orange(), list);
            weight->setFixedWidth(40);
            weight->setAlignment(Qt::AlignRight | Qt::AlignTop);
            entry->addWidget(weight, 0, Qt::AlignTop);
            QFont mono = TextStyle::caption();
            mono.setFamily(QStringLiteral("monospace"));
            auto *signature = secondary(signatures[i].signature, mono, list);
            signature->setWordWrap(true);
            signature->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 3 + 2);
            entry->addWidget(signature, 1);
            listLayout->addLayout(entry);
        }
        if (signatures.size() > CrashesModel::visibleSignatures) {
            auto *more = secondary(QStringLiteral("+ %1 more — open in App Store Connect for the full list").arg(signatures.size() - CrashesModel::visibleSignatures),
                                   TextStyle::caption(), list);
            more->setObjectName(QStringLiteral("moreLine"));
            listLayout->addWidget(more);
        }
        layout->addWidget(list);
    }
    return frame;
}

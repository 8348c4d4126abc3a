/*
 * Shows one downloads count with its change in percent, a caption line, a smoothed chart and an
 * optional record badge. Data enters through setFigures, which keeps the whole snapshot, decides
 * whether the number jumps, counts up or becomes a dash, and then shows or hides the parts around
 * it. Two animations share the number's label: m_count writes its text and m_pulse its font, so a
 * count and a celebration can run at once. The press methods act on the kept snapshot and not on
 * the labels, and do nothing while their callback is unset.
 */
#include "dashboard/views/DownloadsCardView.h"

#include "analytics/SmoothCurve.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "dashboard/DashboardCards.h"
#include "dashboard/DownloadsCard.h"
#include "dashboard/views/DashboardColors.h"
#include "platform/CountText.h"
#include "ui/SymbolIcon.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/TextStyle.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace W = AnalyticsWidgets;

namespace {

constexpr qreal numberPointSize = 42;   // 56 points of the reference design at this desktop's 96 dpi

}

// ---- DownloadsChart ------------------------------------------------------------------------------

DownloadsChart::DownloadsChart(QWidget *parent) : QWidget(parent) {
    setFixedHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores each point as its distance in seconds from the first one, so a missing day leaves a gap
// of its true width: two days on is x = 172800. An empty list clears the old values and leaves the
// chart blank.
void DownloadsChart::setPoints(const QList<SalesPoint> &points) {
    m_values.clear();
    if (!points.isEmpty()) {
        const QDateTime first = points.first().date;
        for (const auto &point : points) m_values.append(QPointF(double(first.secsTo(point.date)), double(point.units)));
    }
    update();
}

void DownloadsChart::paintEvent(QPaintEvent *) {
    // The code below reads the first value and the ends of the curve, so it needs at least one
    // point.
    if (m_values.isEmpty()) return;
    // Scale into the widget: x over the days, y from 0 (or the lowest value) to the highest.
    double minX = m_values.first().x(), maxX = minX, minY = 0, maxY = 0;
    for (const auto &value : m_values) {
        minX = std::min(minX, value.x());
        maxX = std::max(maxX, value.x());
        minY = std::min(minY, value.y());
        maxY = std::max(maxY, value.y());
    }
    // The inset keeps the 2 pixel stroke inside the widget, with a little more room at the top for
    // the peaks.
    const QRectF area = QRectF(rect()).adjusted(2, 4, -2, -2);
    // A span of 1 stands in for zero and avoids a division by zero, for a single day or for units
    // that are all 0; the latter then draw along the bottom edge.
    const double spanX = maxX > minX ? maxX - minX : 1;
    const double spanY = maxY > minY ? maxY - minY : 1;
    QList<QPointF> scaled;
    for (const auto &value : m_values) {
        // A lone point has no span to place it by and goes to the middle. Otherwise y is turned
        // over, since widget coordinates grow downwards: at height 70 the area runs from 4 to 68,
        // so 25 units of a highest 50 land at 68 - 0.5 * 64 = 36.
        const double x = m_values.size() == 1 ? area.center().x() : area.left() + (value.x() - minX) / spanX * area.width();
        scaled.append(QPointF(x, area.bottom() - (value.y() - minY) / spanY * area.height()));
    }
    const QList<QPointF> curve = SmoothCurve::catmullRomInBox(scaled);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = TextStyle::accent(palette());
    QPainterPath line;
    line.moveTo(curve.first());
    for (qsizetype i = 1; i < curve.size(); ++i) line.lineTo(curve[i]);
    // The fill works on a copy, so the sides and the baseline added to close it are not stroked
    // with the line.
    QPainterPath fillPath = line;
    fillPath.lineTo(curve.last().x(), area.bottom());
    fillPath.lineTo(curve.first().x(), area.bottom());
    fillPath.closeSubpath();
    // The gradient spans the whole area and not the curve's own height, so a low stretch of the
    // curve gets only the faint lower part of the colour.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, DashboardColors::faded(accent, 0.45));
    gradient.setColorAt(1, DashboardColors::faded(accent, 0.04));
    painter.fillPath(fillPath, gradient);
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
}

// ---- DownloadsCardView ---------------------------------------------------------------------------

DownloadsCardView::DownloadsCardView(std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : GlassCard(22, parent), m_openUrl(std::move(openUrl)) {
    contentLayout()->setSpacing(14);

    auto *top = new QHBoxLayout;
    auto *todayTile = new QVBoxLayout;
    todayTile->setSpacing(4);
    QFont caption2 = TextStyle::weighted(TextStyle::caption(), QFont::Bold);
    caption2.setPointSizeF(caption2.pointSizeF() * 0.9);
    todayTile->addWidget(W::secondary(QStringLiteral("DOWNLOADS TODAY"), caption2, this));
    auto *numberRow = new QHBoxLayout;
    numberRow->setSpacing(10);
    m_today = W::text(QStringLiteral("0"), W::rounded(numberPointSize, QFont::Bold), this);
    numberRow->addWidget(m_today, 0, Qt::AlignBaseline);
    m_percent = W::text(QString(), TextStyle::weighted(TextStyle::headline(), QFont::DemiBold), this);
    numberRow->addWidget(m_percent, 0, Qt::AlignBaseline);
    numberRow->addStretch(1);
    todayTile->addLayout(numberRow);
    // A failure's reason takes the lines it needs, never cut, a run without spaces too.
    m_average = PlainLabel::wrapping(QString(), TextStyle::caption(), this, true);
    todayTile->addWidget(m_average);
    // A failure another try can't mend leads to where it is mended.
    m_settings = new QPushButton(QStringLiteral("Open Settings"), this);
    m_settings->setObjectName(QStringLiteral("openSettings"));
    m_settings->setAutoDefault(false);
    m_settings->hide();
    connect(m_settings, &QPushButton::clicked, this, &DownloadsCardView::pressOpenSettings);
    todayTile->addWidget(m_settings, 0, Qt::AlignLeft);
    top->addLayout(todayTile, 1);

    // The badge and the share button live in one widget, so setFigures shows or hides both with a
    // single call.
    m_bestTile = new QWidget(this);
    auto *best = new QVBoxLayout(m_bestTile);
    best->setContentsMargins(0, 0, 0, 0);
    best->setSpacing(6);
    const QColor yellow = W::Tint::yellow();
    const QFont badgeFont = TextStyle::weighted(TextStyle::caption(), QFont::Bold);
    auto *badge = new FilledPanel(DashboardColors::faded(yellow, 0.2), -1, m_bestTile);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 5, 10, 5);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(W::icon(QStringLiteral("trophy.fill"), yellow, QFontMetrics(badgeFont).height(), badge));
    badgeRow->addWidget(W::tinted(QStringLiteral("Personal best"), badgeFont, yellow, badge));
    best->addWidget(badge, 0, Qt::AlignRight);
    auto *share = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Share on X"), m_bestTile);
    share->setFont(TextStyle::weighted(TextStyle::caption(), QFont::DemiBold));
    connect(share, &QPushButton::clicked, this, &DownloadsCardView::pressShare);
    best->addWidget(share, 0, Qt::AlignRight);
    best->addStretch(1);
    top->addWidget(m_bestTile, 0, Qt::AlignTop);
    contentLayout()->addLayout(top);

    m_chart = new DownloadsChart(this);
    contentLayout()->addWidget(m_chart);
    QFont captionFont = TextStyle::caption();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    auto *caption = W::secondary(QStringLiteral("Total across all apps"), captionFont, this);
    TextStyle::setForeground(caption, DashboardColors::faded(palette().color(QPalette::WindowText), 0.45));
    contentLayout()->addWidget(caption);

    // The celebration springs the number up and back: an overshooting ease stands in for a spring.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(600);
    m_pulse->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    // Each frame goes through applyScale, which also records the scale, so a pulse turned round
    // halfway starts from the size on screen.
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { applyScale(value.toReal()); });

    m_count = new QVariantAnimation(this);
    m_count->setDuration(300);
    m_count->setEasingCurve(QEasingCurve(QEasingCurve::InOutQuad));
    connect(m_count, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_today->setText(CountText::of(std::llround(value.toDouble()))); });
    // The last text comes from the integer itself and not from a rounded double.
    connect(m_count, &QVariantAnimation::finished, this, [this] { m_today->setText(CountText::of(m_shownToday)); });

    // Comes last because it uses every label, the chart and m_count. The default figures count as
    // known, so the card starts with 0 and not with the dash, and without a chart.
    setFigures({});
}

void DownloadsCardView::setFigures(const Figures &figures) {
    m_figures = figures;
    // The running count is stopped first, or its next frame would write over the dash. With
    // m_shownToday back at 0, a later known 120 on a visible card counts up from 0.
    if (!figures.known) {
        m_count->stop();
        m_shownToday = 0;
        m_today->setText(QStringLiteral("\u2014"));
    } else if (figures.todaysDownloads != m_shownToday && isVisible()) {
        // From the figure on screen, also when an earlier count is still running.
        const double from = m_count->state() == QAbstractAnimation::Running ? m_count->currentValue().toDouble() : double(m_shownToday);
        // Stopped before the restart, since start() does nothing on a running animation. If 80
        // arrives while a count from 10 to 50 shows 30, the new run goes from 30 to 80.
        m_count->stop();
        // Holds the target from the start of the run, not the figure on screen; the next call
        // compares with it and the finished handler writes it.
        m_shownToday = figures.todaysDownloads;
        m_count->setStartValue(from);
        m_count->setEndValue(double(m_shownToday));
        m_count->start();
    } else if (m_count->state() != QAbstractAnimation::Running || figures.todaysDownloads != m_shownToday ||
               m_today->text() == QStringLiteral("\u2014")) {
        // The number is set at once on a hidden card, when no count runs, or when the dash is
        // still up: a known 0 after unknown figures equals m_shownToday and would otherwise leave
        // the dash. The same figure arriving during a count takes no branch, so that count runs on
        // to its end.
        m_count->stop();
        m_shownToday = figures.todaysDownloads;
        m_today->setText(CountText::of(m_shownToday));
    }
    m_percent->setVisible(figures.percent.has_value());
    if (figures.percent) {
        m_percent->setText(DashboardCards::changeText(*figures.percent));
        // No change at all, 0 percent, is green too.
        TextStyle::setForeground(m_percent, *figures.percent < 0 ? W::Tint::red() : W::Tint::green());
    }
    // A failure's reason: its first line (the status, not the server's excerpt), whole.
    const QString caption = figures.reason.section(QLatin1Char('\n'), 0, 0);
    // Unknown figures show the failure's first line in place of the average, or a dash caption
    // when no reason is given.
    QString average = figures.known ? DownloadsCard::averageCaption(figures.average)
                                    : caption.isEmpty() ? QStringLiteral("vs \u2014 average / 7 days") : caption;
    // Figures of an earlier read say when, and why they weren't read again.
    if (figures.known && !figures.asOf.isEmpty()) average += QStringLiteral(" \u00b7 ") + figures.asOf;
    if (figures.known && !caption.isEmpty()) average += u'\n' + caption;
    m_average->setText(average);
    m_settings->setVisible(!figures.settingsTab.isEmpty());
    // Unknown figures never earn the badge, whatever counts they carry.
    m_bestTile->setVisible(figures.known && DownloadsCard::showsPersonalBest(figures.todaysDownloads, figures.storedBest));
    m_chart->setPoints(figures.slice);
    m_chart->setVisible(!figures.slice.isEmpty());
}

void DownloadsCardView::setCelebrating(bool on) {
    const qreal target = on ? 1.06 : 1.0;
    // Repeating the current state at rest starts nothing. While a pulse runs the call goes on, so
    // the animation is aimed anew from the present scale.
    if (qFuzzyCompare(target, m_scale) && m_pulse->state() != QAbstractAnimation::Running) return;
    m_pulse->stop();
    m_pulse->setStartValue(m_scale);
    m_pulse->setEndValue(target);
    m_pulse->start();
}

void DownloadsCardView::applyScale(qreal scale) {
    m_scale = scale;
    // The size is worked out from the base each time, so pulses don't add up: 42 * 1.06 gives
    // 44.52 points, and a scale of 1 gives 42 again.
    m_today->setFont(W::rounded(numberPointSize * scale, QFont::Bold));
}

void DownloadsCardView::showEvent(QShowEvent *event) {
    GlassCard::showEvent(event);
    if (m_onAppear) m_onAppear();
}

QString DownloadsCardView::todayText() const { return m_today->text(); }
// isHidden tells whether the label itself was hidden, so the answer holds even while the card or
// its window isn't on screen. The shows… methods below rely on the same.
QString DownloadsCardView::percentText() const { return m_percent->isHidden() ? QString() : m_percent->text(); }
QString DownloadsCardView::averageText() const { return m_average->text(); }
bool DownloadsCardView::showsPersonalBest() const { return !m_bestTile->isHidden(); }
bool DownloadsCardView::showsChart() const { return !m_chart->isHidden(); }
bool DownloadsCardView::showsOpenSettings() const { return !m_settings->isHidden(); }

void DownloadsCardView::pressOpenSettings() {
    if (m_openSettingsTab && !m_figures.settingsTab.isEmpty()) m_openSettingsTab(m_figures.settingsTab);
}

void DownloadsCardView::pressShare() {
    // The link carries the count last set, even while the label is still counting up to it.
    const QUrl url = DownloadsCard::personalBestShareUrl(m_figures.todaysDownloads);
    if (url.isValid() && m_openUrl) m_openUrl(url);
}

/*
 * Condenses a conversion funnel into a few figures and paints them as an image to share. make()
 * adds up the points and works out the overall percentage; render() then draws from those fields
 * alone, at fixed logical coordinates: header, one bar for each stage, footer. The bars are
 * measured against impressions, so their lengths can be compared with each other. Fonts come from
 * QGuiApplication, so rendering needs the application object to exist.
 */
#include "analytics/FunnelShareCard.h"

#include "analytics/AnalyticsText.h"
#include "analytics/ConversionFunnelModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

const QString FunnelShareCard::webAddress = QStringLiteral("ulmora.com/tolvaren");

// Takes the number of points as the number of days, so the caption holds only for a list with one
// point per day. 50 downloads from 2,000 impressions give 2.5 percent; without impressions the
// percentage is 0 and nothing is divided.
FunnelShareCard FunnelShareCard::make(const QString &appName, const QList<ASC::AnalyticsFunnelPoint> &points) {
    const auto totals = ConversionFunnelModel::totals(points);
    FunnelShareCard card;
    card.appName = appName;
    card.days = points.size();
    card.impressions = totals.impressions;
    card.pageViews = totals.pageViews;
    card.downloads = totals.downloads;
    card.overallPercent = totals.impressions > 0 ? double(totals.downloads) / double(totals.impressions) * 100.0 : 0.0;
    return card;
}

// With 2,000 impressions, a stage of 500 gets a quarter of fullBar, and one of 0 still gets
// minimumBar so that it stays visible. A total above impressions is held at the full bar; the
// divisor of at least 1 covers a funnel without impressions.
double FunnelShareCard::barWidth(qint64 stageTotal, qint64 impressions) {
    const double fraction = std::clamp(double(stageTotal) / double(std::max<qint64>(impressions, 1)), 0.0, 1.0);
    return std::max(fraction * fullBar, minimumBar);
}

// asprintf() writes a decimal point in every locale, so this figure doesn't follow the locale
// given to render() as the stage totals do.
QString FunnelShareCard::overallText() const { return QString::asprintf("%.2f%%", overallPercent); }

namespace {

QFont font(qreal pixelSize, int weight, bool rounded = false) {
    QFont f(rounded ? QStringLiteral("Quicksand") : QGuiApplication::font().family());
    // Qt tries the families in order, so the application's font steps in where neither rounded one
    // is installed.
    if (rounded) f.setFamilies({QStringLiteral("Quicksand"), QStringLiteral("Comfortaa"), QGuiApplication::font().family()});
    f.setPixelSize(int(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// fillPath() leaves the painter's pen and brush alone, so callers needn't restore them. Qt limits
// a radius to half the side, so a bar narrower than 16 still gets a proper shape.
void roundedBar(QPainter &painter, const QRectF &rect, const QColor &color) {
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    painter.fillPath(path, color);
}

}

QImage FunnelShareCard::render(qreal scale, const QLocale &locale) const {
    QImage image(QSize(int(width * scale), int(height * scale)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that coordinates below stay logical: at scale 2 the image
    // has twice the pixels each way while the layout numbers don't change. The fill is needed too,
    // as a new QImage starts with undefined pixels.
    image.setDevicePixelRatio(scale);
    image.fill(QColor::fromRgbF(0.98, 0.98, 0.98));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QColor black(Qt::black);
    const QColor secondary(0x6e, 0x6e, 0x73);
    const QColor pink(0xff, 0x2d, 0x55);
    const double left = 32, right = width - 32, contentWidth = right - left;

    // Header: the title, the app's name and the period on the left; the overall conversion on the right.
    QFont title = font(12, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(title);
    painter.setPen(secondary);
    painter.drawText(QRectF(left, 32, 500, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Conversion Funnel"));
    painter.setFont(font(28, QFont::Bold));
    painter.setPen(black);
    // Measured with the painter's current font, so the 28-pixel font must be set first; 560 is the
    // width of the box the name is drawn in.
    const QString name = QFontMetricsF(painter.font()).elidedText(appName, Qt::ElideRight, 560);
    painter.drawText(QRectF(left, 52, 560, 36), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(font(12, QFont::Normal));
    painter.setPen(secondary);
    painter.drawText(QRectF(left, 90, 500, 18), Qt::AlignLeft | Qt::AlignVCenter, AnalyticsText::lastDaysCaption(days));

    painter.setFont(font(38, QFont::Bold, true));
    painter.setPen(pink);
    painter.drawText(QRectF(right - 300, 38, 300, 48), Qt::AlignRight | Qt::AlignVCenter, overallText());
    painter.setFont(font(12, QFont::Bold));
    painter.drawText(QRectF(right - 300, 88, 300, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Overall conversion"));

    // The three stages.
    struct Stage {
        const char *label;
        QColor color;
        qint64 total;
    };
    const Stage stages[] = {{"Impressions", QColor(0x00, 0x7a, 0xff), impressions},
                            {"Page views", QColor(0xaf, 0x52, 0xde), pageViews},
                            {"Downloads", QColor(0x34, 0xc7, 0x59), downloads}};
    // Each stage takes 30 + 26 + 16 = 72 units, so they start at 140, 212 and 284 and the last bar
    // ends at 340. The footer is placed from the bottom edge regardless of y, so a further stage
    // needs room above it.
    double y = 140;
    for (const auto &stage : stages) {
        painter.setFont(font(17, QFont::DemiBold));
        painter.setPen(black);
        painter.drawText(QRectF(left, y, contentWidth / 2, 26), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(stage.label));
        painter.setFont(font(20, QFont::Bold));
        painter.drawText(QRectF(left + contentWidth / 2, y, contentWidth / 2, 26), Qt::AlignRight | Qt::AlignVCenter,
                         locale.toString(stage.total));
        y += 30;
        roundedBar(painter, QRectF(left, y, contentWidth, 26), QColor::fromRgbF(0.92, 0.92, 0.92));
        // Drawn over the grey track, and capped at its width because barWidth() scales to fullBar,
        // not to this card's content width.
        roundedBar(painter, QRectF(left, y, std::min(barWidth(stage.total, impressions), contentWidth), 26), stage.color);
        y += 26 + 16;
    }

    // Footer, pinned to the bottom.
    painter.setFont(font(11, QFont::Normal));
    painter.setPen(secondary);
    const double footerY = height - 32 - 16;
    painter.setBrush(QColor(0x00, 0x7a, 0xff));
    // No pen, so the square gets no outline. Text is drawn with the pen, which is why it is set
    // again before the footer's words.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(left, footerY + 2, 12, 12), 3, 3);
    painter.setPen(secondary);
    painter.drawText(QRectF(left + 18, footerY, contentWidth - 18, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Generated by Tolvaren · ") + webAddress);
    // Painting is finished by hand because the image is returned before the painter's destructor
    // runs.
    painter.end();
    return image;
}

#include "dashboard/views/DashboardColors.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "ui/views/TextStyle.h"

namespace DashboardColors {

namespace Tint = AnalyticsWidgets::Tint;

QColor suggestion(const std::optional<SuggestionTint> &tint, const QPalette &palette) {
    if (!tint) return TextStyle::accent(palette);
    switch (*tint) {
    case SuggestionTint::yellow: return Tint::yellow();
    case SuggestionTint::orange: return Tint::orange();
    case SuggestionTint::blue: return Tint::blue();
    case SuggestionTint::purple: return Tint::purple();
    case SuggestionTint::green: return Tint::green();
    case SuggestionTint::indigo: return Tint::indigo();
    case SuggestionTint::red: return Tint::red();
    }
    return TextStyle::accent(palette);
}

QColor tile(StatusTiles::Tint tint) {
    switch (tint) {
    case StatusTiles::Tint::red: return Tint::red();
    case StatusTiles::Tint::blue: return Tint::blue();
    case StatusTiles::Tint::orange: return Tint::orange();
    case StatusTiles::Tint::green: return Tint::green();
    case StatusTiles::Tint::indigo: return Tint::indigo();
    case StatusTiles::Tint::purple: return Tint::purple();
    }
    return Tint::blue();
}

QColor named(const QString &name, const QPalette &palette) {
    if (name == QLatin1String("pink")) return Tint::pink();
    if (const auto tint = CachedSuggestion::tintColor(name)) return suggestion(tint, palette);
    return TextStyle::accent(palette);
}

QColor faded(QColor color, qreal opacity) {
    color.setAlphaF(opacity);
    return color;
}

QString fill(const QColor &background, int radius, const QColor &foreground) {
    QString style = QStringLiteral("background: %1; border-radius: %2px;").arg(background.name(QColor::HexArgb)).arg(radius);
    if (foreground.isValid()) style += QStringLiteral(" color: %1;").arg(foreground.name(QColor::HexArgb));
    return style;
}

}

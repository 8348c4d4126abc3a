#pragma once

#include "dashboard/DashboardModel.h"
#include "dashboard/StatusTiles.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

// The dashboard's named colours as the screen draws them.
namespace DashboardColors {

// A suggestion's tint; none (a stored name outside the table) is the accent colour.
QColor suggestion(const std::optional<SuggestionTint> &tint, const QPalette &palette);
QColor tile(StatusTiles::Tint tint);
// "blue", "indigo", "purple", "pink", "green", "orange", "yellow", "red";
// any other name is the accent colour.
QColor named(const QString &name, const QPalette &palette);
// A colour at the given opacity.
QColor faded(QColor color, qreal opacity);
// "QLabel { color: …; background: …; border-radius: … }" for a capsule or tile.
QString fill(const QColor &background, int radius, const QColor &foreground = {});

}

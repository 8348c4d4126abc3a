#pragma once

#include "ai/GenerationResults.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// The light, fixed-size card of an audit that the PDF and image exports draw:
// the name and score, the verdict, the four lists, the strategy and a footer.
// It is never shown on screen. A report too long for the card is cut at the
// footer; the card never grows.
namespace AuditShareCard {

inline constexpr QSizeF size{900, 1300};   // points
inline constexpr int pixelScale = 2;        // the image is 1800 × 2600 pixels

// Draws the card into the painter's 900 × 1300 coordinate space.
void paint(QPainter &painter, const AsoAuditReport &report, const QString &name);

QImage image(const AsoAuditReport &report, const QString &name);

// Write a one-page PDF of 900 × 1300 points, or the 1800 × 2600 PNG, to path.
// None on success, else the reason, for the screen to show.
std::optional<QString> writePDF(const QString &path, const AsoAuditReport &report, const QString &name);
std::optional<QString> writePNG(const QString &path, const AsoAuditReport &report, const QString &name);

}

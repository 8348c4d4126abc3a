#pragma once

#include <QList>
#include <QPointF>

// The smoothed line of a daily chart: a centripetal Catmull–Rom spline
// (alpha 0.5) through the points, which never overshoots into loops or cusps
// between close points. Computed here so charts only draw it.
namespace SmoothCurve {

// The curve through `points` (x ascending), sampled `samplesPerSegment` times
// between neighbours; it passes through every point. Fewer than three points
// are returned as they are.
QList<QPointF> catmullRom(const QList<QPointF> &points, int samplesPerSegment = 12);

// The same curve computed with both axes scaled to the points' bounding box,
// so axes of different units (milliseconds against downloads) weigh alike.
QList<QPointF> catmullRomInBox(const QList<QPointF> &points, int samplesPerSegment = 12);

}

/*
 * Evaluates the spline by repeated linear interpolation between knots whose spacing depends on the
 * distance between points. catmullRomInBox scales the points to a unit square, lets catmullRom do
 * the work and scales the result back. Neither keeps any state between calls.
 */
#include "analytics/SmoothCurve.h"

#include <algorithm>
#include <cmath>

namespace SmoothCurve {

namespace {

// The knot step of the centripetal parameterisation; coincident points get a tiny step.
double knotStep(const QPointF &a, const QPointF &b) {
    const double distance = std::hypot(b.x() - a.x(), b.y() - a.y());
    // The square root is what makes the spline centripetal: points 4 apart are 2 knots apart. The
    // floor keeps the knots ascending.
    return std::max(std::sqrt(distance), 1e-9);
}

// `t` may lie outside ta..tb, and the line is then extended; a1 and a3 below depend on that.
QPointF lerp(const QPointF &a, const QPointF &b, double ta, double tb, double t) {
    if (tb == ta) return a;
    return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
}

}

QList<QPointF> catmullRom(const QList<QPointF> &points, int samplesPerSegment) {
    if (points.size() < 3 || samplesPerSegment < 1) return points;
    QList<QPointF> curve;
    // Each segment gives its start and the samples inside it, and the last point is added once: 30
    // points at 12 samples make 349.
    curve.reserve((points.size() - 1) * samplesPerSegment + 1);
    const qsizetype last = points.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const QPointF &p1 = points[i];
        const QPointF &p2 = points[i + 1];
        // The ends are extended by mirroring their neighbour.
        const QPointF p0 = i > 0 ? points[i - 1] : p1 * 2 - p2;
        const QPointF p3 = i + 2 <= last ? points[i + 2] : p2 * 2 - p1;
        const double t0 = 0;
        const double t1 = t0 + knotStep(p0, p1);
        const double t2 = t1 + knotStep(p1, p2);
        const double t3 = t2 + knotStep(p2, p3);
        // The point itself is appended rather than computed, so the curve meets it exactly and
        // joints aren't doubled.
        curve.append(p1);
        for (int s = 1; s < samplesPerSegment; ++s) {
            const double t = t1 + (t2 - t1) * double(s) / double(samplesPerSegment);
            // Three interpolations are narrowed to two and then to one, the curve's point at `t`.
            const QPointF a1 = lerp(p0, p1, t0, t1, t);
            const QPointF a2 = lerp(p1, p2, t1, t2, t);
            const QPointF a3 = lerp(p2, p3, t2, t3, t);
            const QPointF b1 = lerp(a1, a2, t0, t2, t);
            const QPointF b2 = lerp(a2, a3, t1, t3, t);
            curve.append(lerp(b1, b2, t1, t2, t));
        }
    }
    curve.append(points[last]);
    return curve;
}

QList<QPointF> catmullRomInBox(const QList<QPointF> &points, int samplesPerSegment) {
    if (points.size() < 3) return points;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const auto &p : points) {
        minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
    }
    // A flat line has no extent to divide by; with 1 its coordinates become 0 and map back
    // unchanged.
    const double width = maxX > minX ? maxX - minX : 1;
    const double height = maxY > minY ? maxY - minY : 1;
    QList<QPointF> unit;
    unit.reserve(points.size());
    for (const auto &p : points) unit.append(QPointF((p.x() - minX) / width, (p.y() - minY) / height));
    QList<QPointF> curve = catmullRom(unit, samplesPerSegment);
    for (auto &p : curve) p = QPointF(minX + p.x() * width, minY + p.y() * height);
    return curve;
}

}

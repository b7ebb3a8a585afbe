// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/Triangulator.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Triangulator {

namespace {

double cross(const QPointF &o, const QPointF &a, const QPointF &b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Even-odd ray casting towards +x: each edge whose y-span straddles p.y and whose crossing lies
// right of p flips the result. Because both ends are compared with ">", a corner exactly at p.y is
// counted once. A straddling edge always has a.y != b.y, so the division never divides by zero.
bool insidePolygon(const QPolygonF &polygon, const QPointF &p)
{
    bool inside = false;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF &a = polygon[i];
        const QPointF &b = polygon[j];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// Only proper crossings count: each segment's ends must lie strictly on opposite sides of the
// other. A shared end or a collinear touch gives a zero cross product and does not block. So a
// bridge from m is not stopped by the hole edges that meet at m, nor by the outer edges at its
// target corner.
bool segmentsCross(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const double d1 = cross(a, b, c);
    const double d2 = cross(a, b, d);
    const double d3 = cross(c, d, a);
    const double d4 = cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Drops the repeated closing corner and corners that coincide with their predecessor.
QPolygonF cleaned(const QPolygonF &contour)
{
    // Corners closer than 1e-9 to the last kept one are dropped. For example,
    // (0,0),(0,0),(1,0),(1,1),(0,0) becomes (0,0),(1,0),(1,1) once the closing corner is also
    // removed below.
    QPolygonF out;
    for (const QPointF &p : contour)
        if (out.isEmpty() || QLineF(out.last(), p).length() > 1e-9)
            out.append(p);
    // Repeated closing corners that equal the first are removed, but at least one corner is always
    // kept.
    while (out.size() > 1 && QLineF(out.first(), out.last()).length() <= 1e-9)
        out.removeLast();
    return out;
}

bool crossesAny(const QPointF &a, const QPointF &b, const QVector<QPolygonF> &polygons)
{
    // Each polygon is walked as closed, so the edge from its last corner back to its first is
    // tested too.
    for (const QPolygonF &polygon : polygons)
        for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
            if (segmentsCross(a, b, polygon[j], polygon[i]))
                return true;
    return false;
}

// Splices hole into outer at a corner pair whose bridge runs inside the fill, giving one
// contour that ear clipping can fill. The bridge's corners appear twice. The last blocker is
// the outer contour itself, the others are holes.
void bridge(QPolygonF &outer, const QPolygonF &hole, const QVector<QPolygonF> &blockers)
{
    // The hole's rightmost corner is the bridge's start; on a tie in x, the first such corner
    // wins.
    qsizetype holeStart = 0;
    for (qsizetype i = 1; i < hole.size(); ++i)
        if (hole[i].x() > hole[holeStart].x())
            holeStart = i;
    const QPointF m = hole[holeStart];

    // Outer corners are tried nearest to m first, so the bridge found is the shortest valid one.
    QVector<qsizetype> order(outer.size());
    for (qsizetype i = 0; i < outer.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QLineF(m, outer[a]).length() < QLineF(m, outer[b]).length();
    });
    // A bridge that crosses no edge lies in one region; its midpoint tells which.
    auto insideFill = [&](const QPointF &p) {
        // The midpoint must lie inside the outer contour and outside every hole. The last blocker
        // (the outer itself) is recognised by its address and skipped here.
        if (!insidePolygon(outer, p))
            return false;
        for (const QPolygonF &other : blockers)
            if (&other != &blockers.last() && insidePolygon(other, p))
                return false;
        return true;
    };
    // If no candidate passes both tests, the nearest corner is used anyway.
    qsizetype target = order.first();
    for (qsizetype candidate : order) {
        if (!crossesAny(m, outer[candidate], blockers) && insideFill((m + outer[candidate]) / 2)) {
            target = candidate;
            break;
        }
    }
    // merged runs outer[0..target], then the hole from holeStart all the way round back to
    // holeStart, then outer[target..end]. Example: 4 outer corners, target 1, a 3-corner hole
    // starting at 2 gives O0 O1 H2 H0 H1 H2 O1 O2 O3, which is 4+3+2 corners.
    QPolygonF merged;
    merged.reserve(outer.size() + hole.size() + 2);
    for (qsizetype i = 0; i <= target; ++i)
        merged.append(outer[i]);
    for (qsizetype k = 0; k <= hole.size(); ++k)
        merged.append(hole[(holeStart + k) % hole.size()]);
    for (qsizetype i = target; i < outer.size(); ++i)
        merged.append(outer[i]);
    outer = merged;
}

// The test is strict, so a point on an edge or a corner of the triangle counts as outside.
bool pointInTriangle(const QPointF &p, const QPointF &a, const QPointF &b, const QPointF &c)
{
    return cross(a, b, p) > 0 && cross(b, c, p) > 0 && cross(c, a, p) > 0;
}

// Ear clipping of a counter-clockwise contour.
void clipEars(QPolygonF polygon, QVector<QPointF> &triangles)
{
    // next and prev form a circular list over the indices. Clipping unlinks corners instead of
    // moving the points, which keeps the indices stable.
    QVector<qsizetype> next(polygon.size());
    QVector<qsizetype> prev(polygon.size());
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        next[i] = (i + 1) % polygon.size();
        prev[i] = (i + polygon.size() - 1) % polygon.size();
    }
    qsizetype remaining = polygon.size();
    qsizetype current = 0;
    qsizetype sinceLastEar = 0;
    while (remaining > 3) {
        const qsizetype p = prev[current];
        const qsizetype n = next[current];
        const QPointF &a = polygon[p];
        const QPointF &b = polygon[current];
        const QPointF &c = polygon[n];
        // In a counter-clockwise contour only a left turn at b is convex enough to be an ear.
        bool ear = cross(a, b, c) > 0;
        // Only the corners that remain outside the triangle are checked, from the one after c
        // round to the one before a.
        for (qsizetype k = next[n]; ear && k != p; k = next[k]) {
            const QPointF &q = polygon[k];
            // The corners a bridge duplicates coincide with the triangle's own corners, and they
            // must not spoil the ear.
            if (q == a || q == b || q == c)
                continue;
            if (pointInTriangle(q, a, b, c))
                ear = false;
        }
        // A contour that admits no ear (self-touching after flattening) drops a corner
        // without filling across it, so the clipping always ends.
        if (ear || sinceLastEar > remaining) {
            // A corner dropped only because no ear turned up within a full pass is unlinked
            // without emitting a triangle.
            if (ear)
                triangles << a << b << c;
            next[p] = n;
            prev[n] = p;
            --remaining;
            sinceLastEar = 0;
            current = n;
        } else {
            current = n;
            ++sinceLastEar;
        }
    }
    // The final three corners give a triangle only when they turn left, so a flat or reversed
    // leftover is dropped.
    const qsizetype p = prev[current];
    const qsizetype n = next[current];
    if (cross(polygon[p], polygon[current], polygon[n]) > 0)
        triangles << polygon[p] << polygon[current] << polygon[n];
}

} // namespace

// This is the shoelace sum. For the unit square (0,0),(1,0),(1,1),(0,1) the terms are 0, 0, 1, 1,
// giving an area of +1.
double signedArea(const QPolygonF &polygon)
{
    double area = 0;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        area += polygon[j].x() * polygon[i].y() - polygon[i].x() * polygon[j].y();
    return area / 2;
}

QVector<QPointF> triangulate(const QVector<QPolygonF> &input)
{
    QVector<QPolygonF> contours;
    for (const QPolygonF &contour : input) {
        QPolygonF c = cleaned(contour);
        // Contours with fewer than three corners, or an area of at most 1e-9, take no part in
        // nesting or filling.
        if (c.size() >= 3 && std::abs(signedArea(c)) > 1e-9)
            contours.append(c);
    }
    // Nesting depth decides: even depth fills, odd depth is a hole of its nearest container.
    const qsizetype count = contours.size();
    QVector<int> depth(count, 0);
    QVector<qsizetype> parent(count, -1);
    for (qsizetype i = 0; i < count; ++i) {
        double parentArea = std::numeric_limits<double>::max();
        for (qsizetype j = 0; j < count; ++j) {
            if (i == j || !insidePolygon(contours[j], contours[i].first()))
                continue;
            ++depth[i];
            const double area = std::abs(signedArea(contours[j]));
            if (area < parentArea) {
                parentArea = area;
                parent[i] = j;
            }
        }
    }
    // Even depths are made counter-clockwise and odd depths clockwise, which is the orientation
    // the bridging and ear clipping rely on.
    for (qsizetype i = 0; i < count; ++i) {
        const bool wantCounterClockwise = depth[i] % 2 == 0;
        if ((signedArea(contours[i]) > 0) != wantCounterClockwise)
            std::reverse(contours[i].begin(), contours[i].end());
    }

    QVector<QPointF> triangles;
    // Each even-depth contour is filled on its own, with only its direct odd-depth children as
    // holes. Deeper islands get their own pass.
    for (qsizetype i = 0; i < count; ++i) {
        if (depth[i] % 2 != 0)
            continue;
        QVector<QPolygonF> holes;
        for (qsizetype j = 0; j < count; ++j)
            if (parent[j] == i && depth[j] % 2 != 0)
                holes.append(contours[j]);
        // Rightmost holes first: their bridges then never need to cross a later hole.
        std::sort(holes.begin(), holes.end(), [](const QPolygonF &a, const QPolygonF &b) {
            return a.boundingRect().right() > b.boundingRect().right();
        });
        QPolygonF merged = contours[i];
        for (qsizetype h = 0; h < holes.size(); ++h) {
            // The blockers are all of this contour's holes plus the current merged contour last,
            // which is the order bridge expects.
            QVector<QPolygonF> blockers = holes;
            blockers.append(merged);
            bridge(merged, holes[h], blockers);
        }
        clipEars(merged, triangles);
    }
    return triangles;
}

} // namespace Triangulator

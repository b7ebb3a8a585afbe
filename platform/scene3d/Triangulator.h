// SPDX-License-Identifier: GPL-3.0-or-later
// Triangulates filled outlines (glyph outlines: outer contours with holes, any nesting) by
// joining each hole to its outer contour with a bridge and clipping ears.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QVector>

namespace Triangulator {

// Closed contours under the odd-even rule; returns triangles as corner triples in fill order.
// Contours whose area is negligible are ignored.
QVector<QPointF> triangulate(const QVector<QPolygonF> &contours);

// Signed area, positive for counter-clockwise corners in a Y-up frame.
double signedArea(const QPolygonF &polygon);

} // namespace Triangulator

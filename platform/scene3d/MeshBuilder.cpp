// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/Mesh.h"
#include "platform/scene3d/Triangulator.h"

#include <QFont>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>

float Mesh::intersect(const QVector3D &origin, const QVector3D &direction) const
{
    float nearest = -1;
    for (qsizetype i = 0; i + 2 < indices.size(); i += 3) {
        const QVector3D &a = vertices[indices[i]].position;
        const QVector3D e1 = vertices[indices[i + 1]].position - a;
        const QVector3D e2 = vertices[indices[i + 2]].position - a;
        const QVector3D p = QVector3D::crossProduct(direction, e2);
        const float det = QVector3D::dotProduct(e1, p);
        if (std::abs(det) < 1e-12f)
            continue;
        const QVector3D s = origin - a;
        const float u = QVector3D::dotProduct(s, p) / det;
        if (u < 0 || u > 1)
            continue;
        const QVector3D q = QVector3D::crossProduct(s, e1);
        const float v = QVector3D::dotProduct(direction, q) / det;
        if (v < 0 || u + v > 1)
            continue;
        const float t = QVector3D::dotProduct(e2, q) / det;
        if (t > 0 && (nearest < 0 || t < nearest))
            nearest = t;
    }
    return nearest;
}

namespace MeshBuilder {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

class Builder
{
public:
    explicit Builder(Mesh &mesh) : m_mesh(mesh) {}

    quint32 vertex(const QVector3D &position, const QVector3D &normal, float u, float v)
    {
        m_mesh.vertices.append({position, normal, QVector2D(u, v)});
        return quint32(m_mesh.vertices.size() - 1);
    }
    void triangle(quint32 a, quint32 b, quint32 c) { m_mesh.indices << a << b << c; }
    void quad(quint32 a, quint32 b, quint32 c, quint32 d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // Rows x columns grid of vertices (row-major) joined by quads.
    void grid(quint32 first, int rows, int columns)
    {
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const quint32 i = first + quint32(r * columns + c);
                quad(i, i + 1, i + quint32(columns) + 1, i + quint32(columns));
            }
    }
    void beginPart(int slot) { m_partStart = m_mesh.indices.size(), m_slot = slot; }
    void endPart()
    {
        m_mesh.parts.append({int(m_partStart), int(m_mesh.indices.size() - m_partStart), m_slot});
    }

private:
    Mesh &m_mesh;
    qsizetype m_partStart = 0;
    int m_slot = 0;
};

// A face seen from outside: u runs to the viewer's right, v downward.
struct Face
{
    QVector3D normal, right, down;
};

// Right and down follow a camera with Y down looking at each face from outside.
const Face CubeFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
};

using SurfaceMap =
    std::function<void(const QVector3D &onCube, QVector3D &position, QVector3D &normal)>;

// Each cube face as a grid through the given steps (0..1), mapped onto the final surface.
Mesh facesOfBox(const QVector<float> &steps, const SurfaceMap &map)
{
    Mesh mesh;
    Builder b(mesh);
    b.beginPart(0);
    const int n = int(steps.size());
    for (const Face &face : CubeFaces) {
        const quint32 first = quint32(mesh.vertices.size());
        for (float v : steps)
            for (float u : steps) {
                const QVector3D onCube =
                    face.normal * 0.5f + face.right * (u - 0.5f) + face.down * (v - 0.5f);
                QVector3D position = onCube;
                QVector3D normal = face.normal;
                map(onCube, position, normal);
                b.vertex(position, normal, u, v);
            }
        b.grid(first, n, n);
    }
    b.endPart();
    mesh.closed = true;
    return mesh;
}

// Direction around the Y axis: u = 0.5 faces the viewer (-Z), u grows to the viewer's right,
// so the seam (u = 0 and 1, duplicated vertices) lies at the back.
QVector3D around(float u)
{
    const float a = 2 * Pi * (u - 0.5f);
    return {std::sin(a), 0, -std::cos(a)};
}

// A flat disc at height y facing along normal.y, mapped like the cube's top or bottom face.
void disc(Builder &b, Mesh &mesh, float y, int slices, int rings)
{
    const Face &face = y < 0 ? CubeFaces[4] : CubeFaces[5];
    auto uvOf = [&](const QVector3D &p, float &u, float &v) {
        u = QVector3D::dotProduct(p, face.right) + 0.5f;
        v = QVector3D::dotProduct(p, face.down) + 0.5f;
    };
    float u, v;
    const QVector3D centre(0, y, 0);
    uvOf(centre, u, v);
    const quint32 centreIndex = b.vertex(centre, face.normal, u, v);
    const quint32 first = quint32(mesh.vertices.size());
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s <= slices; ++s) {
            const QVector3D p =
                around(float(s) / float(slices)) * (0.5f * float(r) / float(rings)) +
                QVector3D(0, y, 0);
            uvOf(p, u, v);
            b.vertex(p, face.normal, u, v);
        }
    const qsizetype firstIndex = mesh.indices.size();
    for (int s = 0; s < slices; ++s)
        b.triangle(centreIndex, first + quint32(s) + 1, first + quint32(s));
    b.grid(first, rings, slices + 1);
    // Seen from below, the rings run the other way round: turn those triangles outwards.
    if (y > 0)
        for (qsizetype i = firstIndex; i < mesh.indices.size(); i += 3)
            std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
}

} // namespace

namespace {

// Flat faces get a grid of vertices too: the scene lights at the vertices, and a highlight
// needs points across a face to vary over it.
constexpr int FlatFaceSubdivisions = 8;

QVector<float> evenSteps(int subdivisions)
{
    QVector<float> steps;
    for (int i = 0; i <= subdivisions; ++i)
        steps << float(i) / float(subdivisions);
    return steps;
}

} // namespace

Mesh cube()
{
    return facesOfBox(evenSteps(FlatFaceSubdivisions),
                      [](const QVector3D &, QVector3D &, QVector3D &) {});
}

Mesh roundCube(float radius, int faceSubdivisions)
{
    // Samples crowd into the rounded borders; the flat middle needs none.
    QVector<float> steps;
    const float r = radius;
    for (int i = 0; i <= faceSubdivisions; ++i)
        steps << r * float(i) / float(faceSubdivisions);
    for (int i = 0; i <= faceSubdivisions; ++i)
        steps << 1 - r + r * float(i) / float(faceSubdivisions);
    return facesOfBox(steps, [r](const QVector3D &onCube, QVector3D &position, QVector3D &normal) {
        const float limit = 0.5f - r;
        const QVector3D inner(std::clamp(onCube.x(), -limit, limit),
                              std::clamp(onCube.y(), -limit, limit),
                              std::clamp(onCube.z(), -limit, limit));
        const QVector3D offset = onCube - inner;
        if (offset.length() > 1e-6f)
            normal = offset.normalized();
        position = inner + normal * r;
    });
}

Mesh sphere(int slices, int stacks)
{
    Mesh mesh;
    Builder b(mesh);
    b.beginPart(0);
    for (int t = 0; t <= stacks; ++t) {
        const float v = float(t) / float(stacks);
        const float ring = std::sin(Pi * v);
        const float y = -std::cos(Pi * v);
        for (int s = 0; s <= slices; ++s) {
            const float u = float(s) / float(slices);
            const QVector3D normal = (around(u) * ring + QVector3D(0, y, 0)).normalized();
            b.vertex(normal * 0.5f, normal, u, v);
        }
    }
    b.grid(0, stacks + 1, slices + 1);
    b.endPart();
    mesh.closed = true;
    return mesh;
}

Mesh cylinder(int slices, int capSubdivisions)
{
    Mesh mesh;
    Builder b(mesh);
    b.beginPart(0);
    for (int t = 0; t <= 1; ++t)
        for (int s = 0; s <= slices; ++s) {
            const float u = float(s) / float(slices);
            const QVector3D normal = around(u);
            b.vertex(normal * 0.5f + QVector3D(0, float(t) - 0.5f, 0), normal, u, float(t));
        }
    b.grid(0, 2, slices + 1);
    disc(b, mesh, -0.5f, slices, capSubdivisions);
    disc(b, mesh, 0.5f, slices, capSubdivisions);
    b.endPart();
    mesh.closed = true;
    return mesh;
}

Mesh cone(int axisSubdivisions, int capSubdivisions)
{
    Mesh mesh;
    Builder b(mesh);
    b.beginPart(0);
    // Apex at the top (-Y), base of radius 0.5 at the bottom; the slope's normal leans up.
    const int rows = 4;
    for (int t = 0; t <= rows; ++t) {
        const float v = float(t) / float(rows);
        for (int s = 0; s <= axisSubdivisions; ++s) {
            const float u = float(s) / float(axisSubdivisions);
            const QVector3D radial = around(u);
            const QVector3D normal = (radial + QVector3D(0, -0.5f, 0)).normalized();
            b.vertex(radial * (0.5f * v) + QVector3D(0, v - 0.5f, 0), normal, u, v);
        }
    }
    b.grid(0, rows + 1, axisSubdivisions + 1);
    disc(b, mesh, 0.5f, axisSubdivisions, capSubdivisions);
    b.endPart();
    mesh.closed = true;
    return mesh;
}

Mesh plane()
{
    Mesh mesh;
    Builder b(mesh);
    b.beginPart(0);
    const QVector3D normal(0, 0, -1);
    const QVector<float> steps = evenSteps(FlatFaceSubdivisions);
    const quint32 first = quint32(mesh.vertices.size());
    for (float v : steps)
        for (float u : steps)
            b.vertex({u - 0.5f, v - 0.5f, 0}, normal, u, v);
    b.grid(first, int(steps.size()), int(steps.size()));
    b.endPart();
    return mesh;
}

Mesh text(const QString &text, const QFont &font)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    Mesh mesh;
    const QRectF bounds = path.boundingRect();
    if (path.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0)
        return mesh;
    // Stretched: the outline fills the unit box's width and height (Y already points down).
    QTransform toUnit;
    toUnit.scale(1 / bounds.width(), 1 / bounds.height());
    toUnit.translate(-bounds.center().x(), -bounds.center().y());
    // Curves are flattened at the font's size, then scaled: flattening in unit size would
    // leave only a few corners per curve.
    QList<QPolygonF> contours = path.toSubpathPolygons();
    for (QPolygonF &contour : contours)
        contour = toUnit.map(contour);
    const QVector<QPointF> triangles = Triangulator::triangulate(contours);

    Builder b(mesh);
    auto cap = [&](float z, int slot) {
        b.beginPart(slot);
        const QVector3D normal(0, 0, z < 0 ? -1.f : 1.f);
        for (const QPointF &p : triangles) {
            // The back is seen from behind: mirror u so its picture is not reversed.
            const float u = z < 0 ? float(p.x()) + 0.5f : 0.5f - float(p.x());
            b.vertex({float(p.x()), float(p.y()), z}, normal, u, float(p.y()) + 0.5f);
        }
        const quint32 first = quint32(mesh.vertices.size() - triangles.size());
        for (quint32 i = 0; i < quint32(triangles.size()); i += 3)
            b.triangle(first + i, first + i + 1, first + i + 2);
        b.endPart();
    };
    cap(-0.5f, TextFront);
    cap(0.5f, TextBack);

    b.beginPart(TextShaft);
    for (const QPolygonF &contour : contours) {
        // Edges of the closed outline, with their outward-or-inward facet normals.
        QVector<QPointF> corners;
        for (const QPointF &p : contour)
            if (corners.isEmpty() || QLineF(corners.last(), p).length() > 1e-9)
                corners.append(p);
        if (corners.size() > 1 && QLineF(corners.first(), corners.last()).length() <= 1e-9)
            corners.removeLast();
        const qsizetype n = corners.size();
        if (n < 3)
            continue;
        QVector<QVector3D> facet(n);
        double perimeter = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF &p = corners[i];
            const QPointF &q = corners[(i + 1) % n];
            facet[i] = QVector3D(float(q.y() - p.y()), float(p.x() - q.x()), 0).normalized();
            perimeter += QLineF(p, q).length();
        }
        // Curves shade smoothly; corners sharper than this stay hard edges.
        const float smoothLimit = std::cos(35 * Pi / 180);
        auto cornerNormal = [&](qsizetype corner, qsizetype edge) {
            const QVector3D &before = facet[(corner + n - 1) % n];
            const QVector3D &after = facet[corner % n];
            return QVector3D::dotProduct(before, after) > smoothLimit
                       ? (before + after).normalized()
                       : facet[edge];
        };
        double along = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF &p = corners[i];
            const QPointF &q = corners[(i + 1) % n];
            const QVector3D n0 = cornerNormal(i, i);
            const QVector3D n1 = cornerNormal((i + 1) % n, i);
            const float u0 = float(along / perimeter);
            along += QLineF(p, q).length();
            const float u1 = float(along / perimeter);
            const float px = float(p.x()), py = float(p.y()), qx = float(q.x()), qy = float(q.y());
            b.quad(b.vertex({px, py, -0.5f}, n0, u0, 0), b.vertex({qx, qy, -0.5f}, n1, u1, 0),
                   b.vertex({qx, qy, 0.5f}, n1, u1, 1), b.vertex({px, py, 0.5f}, n0, u0, 1));
        }
    }
    b.endPart();
    return mesh;
}

} // namespace MeshBuilder

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QMatrix4x4 rotationXYZ(const QVector3D &angles)
{
    // Applied to a vector right to left: X first, then Y, then Z.
    QMatrix4x4 m;
    m.rotate(angles.z(), 0, 0, 1);
    m.rotate(angles.y(), 0, 1, 0);
    m.rotate(angles.x(), 1, 0, 0);
    return m;
}

// Scaled, then turned, then moved to position.
QMatrix4x4 placement(const QVector3D &position, const QVector3D &angles, const QVector3D &scale)
{
    QMatrix4x4 m;
    m.translate(position);
    m *= rotationXYZ(angles);
    m.scale(scale);
    return m;
}

} // namespace

Material Material::lit(const QColor &ambient)
{
    Material m;
    m.ambient = ambient;
    return m;
}

Material Material::flat(const QColor &colour)
{
    Material m;
    m.kind = Kind::Colour;
    m.colour = colour;
    return m;
}

QVector3D DirectionalLight::direction() const
{
    // The turned +Z axis points at the light. With the player's four angles this lights the
    // front of the displayed object, where the photo is, and its top; shining along the axis
    // would leave the photo in a sixth of the light.
    return -rotationXYZ({angleX, angleY, 0}).map(QVector3D(0, 0, 1)).normalized();
}

QMatrix4x4 SceneObject::localMatrix() const
{
    return placement(position, rotation, size);
}

QMatrix4x4 Stage::matrix() const
{
    return placement(position, rotation, scale);
}

QMatrix4x4 Scene::modelMatrix(int object) const
{
    const SceneObject &o = objects[object];
    return o.onStage ? stage.matrix() * o.localMatrix() : o.localMatrix();
}

QVector3D Scene::eye() const
{
    return {0, -8, -30};
}

QMatrix4x4 Scene::view() const
{
    QMatrix4x4 m;
    m.lookAt(eye(), QVector3D(0, 0, 0), QVector3D(0, -1, 0));
    return m;
}

QMatrix4x4 Scene::projection(const QSize &viewport) const
{
    const float aspect =
        float(std::max(1, viewport.width())) / float(std::max(1, viewport.height()));
    const float distance = eye().length();
    // Half extents to keep in view at the origin's distance, with a margin.
    const float halfHeight = 10.5f;
    const float halfWidth = 12.0f;
    const float tanHalf = std::max(halfHeight / distance, halfWidth / (distance * aspect));
    const float fov = 2 * std::atan(tanHalf) * 180 / std::numbers::pi_v<float>;
    QMatrix4x4 m;
    m.perspective(fov, aspect, 1.0f, 200.0f);
    return m;
}

QPointF Scene::project(const QVector3D &world, const QSize &viewport) const
{
    const QVector3D ndc = (projection(viewport) * view()).map(world);
    return {(ndc.x() + 1) / 2 * viewport.width(), (1 - ndc.y()) / 2 * viewport.height()};
}

QSizeF Scene::pictureSpan(int object, const QSize &viewport) const
{
    const SceneObject &o = objects[object];
    // Turning keeps lengths; a stage scaled unevenly stretches no length more than its largest
    // factor does.
    const QVector3D &s = stage.scale;
    const float stageScale =
        o.onStage ? std::max({std::abs(s.x()), std::abs(s.y()), std::abs(s.z())}) : 1.0f;
    const QVector3D size = o.size * stageScale;
    // For each triangle, the length on the object of a whole picture width and height there.
    float alongU = 0, alongV = 0;
    const QVector<Vertex> &vertices = o.mesh.vertices;
    const QVector<quint32> &indices = o.mesh.indices;
    for (qsizetype i = 0; i + 2 < indices.size(); i += 3) {
        const Vertex &a = vertices[indices[i]];
        const Vertex &b = vertices[indices[i + 1]];
        const Vertex &c = vertices[indices[i + 2]];
        const QVector3D e1 = (b.position - a.position) * size;
        const QVector3D e2 = (c.position - a.position) * size;
        const QVector2D d1 = b.uv - a.uv, d2 = c.uv - a.uv;
        const float det = d1.x() * d2.y() - d2.x() * d1.y();
        if (std::abs(det) < 1e-9f)
            continue;
        alongU = std::max(alongU, ((e1 * d2.y() - e2 * d1.y()) / det).length());
        alongV = std::max(alongV, ((e2 * d1.x() - e1 * d2.x()) / det).length());
    }
    // Nearest to the viewer, the object's centre comes within half its diagonal; no nearer
    // than the near plane.
    const QVector3D centre = view().map(modelMatrix(object).map(QVector3D()));
    const float nearest = std::max(-centre.z() - (size * 0.5f).length(), 1.0f);
    const float pixelsPerUnit =
        projection(viewport)(1, 1) * float(viewport.height()) / 2.0f / nearest;
    return {double(alongU * pixelsPerUnit), double(alongV * pixelsPerUnit)};
}

int Scene::pick(const QPointF &point, const QSize &viewport) const
{
    const QMatrix4x4 inverse = (projection(viewport) * view()).inverted();
    const float x = float(2 * point.x() / viewport.width() - 1);
    const float y = float(1 - 2 * point.y() / viewport.height());
    const QVector3D nearPoint = inverse.map(QVector3D(x, y, -1));
    const QVector3D farPoint = inverse.map(QVector3D(x, y, 1));
    const QVector3D direction = farPoint - nearPoint;

    int best = -1;
    float bestT = 0;
    for (int i = 0; i < objects.size(); ++i) {
        if (!objects[i].visible)
            continue;
        bool invertible = false;
        const QMatrix4x4 toObject = modelMatrix(i).inverted(&invertible);
        if (!invertible)
            continue;
        // An affine map keeps the ray's parameter, so hits compare across objects.
        const float t =
            objects[i].mesh.intersect(toObject.map(nearPoint), toObject.mapVector(direction));
        if (t > 0 && (best < 0 || t < bestT)) {
            best = i;
            bestT = t;
        }
    }
    return best;
}

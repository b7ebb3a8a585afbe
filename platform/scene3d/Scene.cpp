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

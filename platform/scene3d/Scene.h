// SPDX-License-Identifier: GPL-3.0-or-later
// What the 3D scene holds, without any OpenGL: materials, directional lights, objects, the
// stage they can stand on, and the camera. Axes: X right, Y down, Z away from the viewer;
// angles in degrees.
#pragma once

#include "platform/scene3d/Mesh.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVector3D>
#include <QVector>

#include <array>

struct Material
{
    enum class Kind
    {
        Lit,
        Colour
    };

    Kind kind = Kind::Lit;
    QColor ambient = Qt::black;
    QColor diffuse = Qt::white;
    QColor specular = QColor(0x60, 0x60, 0x60);
    QColor emissive = Qt::black;
    float shininess = 30;
    QColor colour = Qt::gray; // the whole look of a colour material, unlit
    QImage texture;           // modulates a lit material's ambient and diffuse light
    quint64 textureRevision = 0;

    static Material lit(const QColor &ambient = Qt::black);
    static Material flat(const QColor &colour);
};

// Shines along its own +Z axis turned about X by angleX, then about Y by angleY.
struct DirectionalLight
{
    QColor colour = Qt::white;
    float angleX = 0;
    float angleY = 0;
    bool enabled = true;

    // The way the light travels: against its +Z axis turned by angleX, then angleY.
    QVector3D direction() const;
};

struct SceneObject
{
    Mesh mesh;
    quint64 meshRevision = 0;
    std::array<int, 3> materials{0, 0, 0}; // per mesh slot: index into the scene's materials
    QVector3D position;
    QVector3D rotation;      // turned about X, then Y, then Z
    QVector3D size{1, 1, 1}; // width, height, depth of the unit mesh
    bool onStage = false;
    bool visible = true;

    QMatrix4x4 localMatrix() const;
};

// The pivot that the displayed object stands on; its transform carries the object.
struct Stage
{
    QVector3D position;
    QVector3D rotation;
    QVector3D scale{1, 1, 1};

    QMatrix4x4 matrix() const;
};

class Scene
{
public:
    static constexpr int LightCount = 4;

    QVector<Material> materials;
    QVector<SceneObject> objects;
    std::array<DirectionalLight, LightCount> lights;
    Stage stage;
    QColor background = QColor(0x70, 0x80, 0x90);

    QMatrix4x4 modelMatrix(int object) const;
    QVector3D eye() const;
    QMatrix4x4 view() const;
    // Wide enough, at any aspect ratio, for a 10 x 10 x 10 object on the stage and the row of
    // objects at X -10..10, Y 8.33.
    QMatrix4x4 projection(const QSize &viewport) const;

    QPointF project(const QVector3D &world, const QSize &viewport) const;
    // The most screen pixels the object's picture can span along its width and along its
    // height, however the object turns on its place: a picture with at least as many pixels
    // shows as sharp on it as any larger one. Where the stage carries it is the caller's to vary.
    QSizeF pictureSpan(int object, const QSize &viewport) const;
    // The front-most visible object under a viewport point, or -1.
    int pick(const QPointF &point, const QSize &viewport) const;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The player's scene: seven display objects, ten materials, four lights, and the row where
// objects wait when they are not displayed.
#pragma once

#include "platform/scene3d/Mesh.h"

#include <QColor>
#include <QString>
#include <QVector3D>

#include <array>

class Scene3DWindow;

namespace PlayerScene {

// Object codes; populate() adds the objects in this order, so a code is also the object's id.
enum Object
{
    Cube = 0,
    Sphere,
    Cone,
    RoundCube,
    Cylinder,
    Text,
    Plane,
    ObjectCount
};

// Material indices: LightMaterial1..9, then the colour material.
enum MaterialIndex
{
    LightMaterial1 = 0,
    LightMaterial2,
    LightMaterial3,
    LightMaterial4,
    LightMaterial5,
    LightMaterial6,
    LightMaterial7,
    LightMaterial8,
    LightMaterial9,
    ColorMaterial,
    MaterialCount
};

constexpr std::array<float, ObjectCount> ParkingX{-9.8f, -6.52f, -3.f, 0.f, 6.f, 9.f, 3.f};
constexpr float ParkingY = 8.33f;
constexpr QVector3D StagePlace{0, 0, 2.5f};
constexpr QVector3D TextRotation{0, 352.69f, 4.41f};

struct LightAngles
{
    float x, y;
};
constexpr std::array<LightAngles, 4> Lights{
    {{89.85f, 355.36f}, {243.59f, 359.38f}, {279.09f, 350.f}, {181.55f, 0.f}}};

// The mesh of the 3D text object for this text.
Mesh textMesh(const QString &text);

// Fills an empty view: all objects parked, lit materials with their built-in pictures,
// white lights, slate grey colour material and background.
void populate(Scene3DWindow &view, const QString &text = QStringLiteral("ABC"));

// Puts one object back in its place in the row at size 1 x 1 x 1, off the stage.
void park(Scene3DWindow &view, int object);

} // namespace PlayerScene

// SPDX-License-Identifier: GPL-3.0-or-later
// Triangle meshes of the 3D scene, in a unit box (-0.5..0.5 on each axis) that an object's
// width, height and depth stretch. Axes: X right, Y down, Z away from the viewer.
#pragma once

#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

class QFont;

struct Vertex
{
    QVector3D position;
    QVector3D normal;
    QVector2D uv; // v = 0 is the picture's top row
};

// A run of triangles drawn with one of the object's materials (slot 0 for single-material
// meshes; text uses front, back and shaft).
struct MeshPart
{
    int firstIndex = 0;
    int indexCount = 0;
    int slot = 0;
};

struct Mesh
{
    QVector<Vertex> vertices;
    QVector<quint32> indices;
    QVector<MeshPart> parts;
    // A solid whose triangles all turn their front side outwards: its inside never shows, so
    // triangles seen from behind need not be drawn.
    bool closed = false;

    // Nearest hit of a ray (origin + t * direction, t > 0) in mesh coordinates; < 0 when missed.
    float intersect(const QVector3D &origin, const QVector3D &direction) const;
};

namespace MeshBuilder {

enum TextSlot
{
    TextFront = 0,
    TextBack = 1,
    TextShaft = 2
};

Mesh cube();
Mesh sphere(int slices = 48, int stacks = 24);
Mesh cone(int axisSubdivisions = 16, int capSubdivisions = 12);
Mesh roundCube(float radius = 0.15f, int faceSubdivisions = 8);
Mesh plane();
Mesh cylinder(int slices = 48, int capSubdivisions = 4);
// The text's outline filled front and back, joined by a shaft, stretched to the unit box.
Mesh text(const QString &text, const QFont &font);

} // namespace MeshBuilder

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWidget.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace PlayerScene {

namespace {

const QColor SlateGrey(0x70, 0x80, 0x90);

// Built-in pictures shown before the first photo: a soft diagonal gradient in one hue per
// material with a light frame, so that faces and edges read at a glance.
QImage builtInPicture(int index)
{
    QImage picture(256, 256, QImage::Format_ARGB32);
    const int hue = (index * 47) % 360;
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 256, 256);
    gradient.setColorAt(0, QColor::fromHsv(hue, 90, 250));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 170));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 10));
    painter.drawRect(picture.rect().adjusted(5, 5, -5, -5));
    return picture;
}

Mesh meshOf(int object, const QString &text)
{
    switch (object) {
    case Cube:
        return MeshBuilder::cube();
    case Sphere:
        return MeshBuilder::sphere();
    case Cone:
        return MeshBuilder::cone(16, 12);
    case RoundCube:
        return MeshBuilder::roundCube();
    case Cylinder:
        return MeshBuilder::cylinder();
    case Text:
        return textMesh(text);
    default:
        return MeshBuilder::plane();
    }
}

constexpr std::array<int, ObjectCount> ObjectMaterial{
    LightMaterial1, LightMaterial2, LightMaterial3, LightMaterial4,
    LightMaterial6, LightMaterial7, LightMaterial5};

} // namespace

Mesh textMesh(const QString &text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(96);
    return MeshBuilder::text(text, font);
}

void populate(Scene3DWidget &widget, const QString &text)
{
    for (int i = 0; i < MaterialCount; ++i) {
        if (i == ColorMaterial) {
            widget.addMaterial(Material::flat(SlateGrey));
            continue;
        }
        const bool darkGreyAmbient =
            i == LightMaterial6 || i == LightMaterial8 || i == LightMaterial9;
        Material material = Material::lit(darkGreyAmbient ? QColor(0x20, 0x20, 0x20) : Qt::black);
        if (i <= LightMaterial7)
            material.texture = builtInPicture(i);
        widget.addMaterial(material);
    }
    for (int object = 0; object < ObjectCount; ++object) {
        widget.addObject(meshOf(object, text), ObjectMaterial[size_t(object)]);
        park(widget, object);
    }
    widget.setObjectMaterial(Text, MeshBuilder::TextBack, LightMaterial3);
    widget.setObjectMaterial(Text, MeshBuilder::TextShaft, LightMaterial2);
    widget.setObjectRotation(Text, TextRotation);
    for (int i = 0; i < int(Lights.size()); ++i) {
        DirectionalLight light;
        light.angleX = Lights[size_t(i)].x;
        light.angleY = Lights[size_t(i)].y;
        widget.setLight(i, light);
    }
    widget.setBackgroundColor(SlateGrey);
}

void park(Scene3DWidget &widget, int object)
{
    widget.setObjectOnStage(object, false);
    widget.setObjectSize(object, {1, 1, 1});
    widget.setObjectPosition(object, {ParkingX[size_t(object)], ParkingY, 0});
}

} // namespace PlayerScene

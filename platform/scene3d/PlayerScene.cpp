// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWindow.h"

#include <QFont>

#include <algorithm>
#include <array>

namespace PlayerScene {

namespace {

// The same grey serves as the flat colour of ColorMaterial and as the scene's background.
const QColor SlateGrey(0x70, 0x80, 0x90);

// Built-in pictures shown before the first photo: a soft diagonal gradient in one hue per
// material with a light frame, so that faces and edges read at a glance. Written pixel by
// pixel and small: painting them, or faulting in the pages of larger ones, costs a noticeable
// part of the start.
QImage builtInPicture(int index)
{
    constexpr int Side = 128;
    constexpr int Frame = 5;
    constexpr int FrameAlpha = 200;
    // Each index turns the hue 47 degrees further round the wheel: index 0 gives 0, index 1 gives
    // 47, index 8 gives 16.
    const int hue = (index * 47) % 360;
    const QColor from = QColor::fromHsv(hue, 90, 250).toRgb();
    const QColor to = QColor::fromHsv((hue + 40) % 360, 200, 170).toRgb();
    // Weighted average of a and b with weight/total of b, rounded to nearest by adding total/2
    // before the integer division: mix(100, 200, 1, 2) is 150.
    const auto mix = [](int a, int b, int weight, int total) {
        return (a * (total - weight) + b * weight + total / 2) / total;
    };
    // Position along the diagonal from the top left to the bottom right corner.
    constexpr int Length = 2 * (Side - 1);
    std::array<QRgb, Length + 1> gradient;
    std::array<QRgb, Length + 1> framed;
    for (int along = 0; along <= Length; ++along) {
        const int r = mix(from.red(), to.red(), along, Length);
        const int g = mix(from.green(), to.green(), along, Length);
        const int b = mix(from.blue(), to.blue(), along, Length);
        gradient[size_t(along)] = qRgb(r, g, b);
        // The frame colour lies 200/255 of the way from the gradient's colour towards white.
        framed[size_t(along)] = qRgb(mix(r, 255, FrameAlpha, 255), mix(g, 255, FrameAlpha, 255),
                                     mix(b, 255, FrameAlpha, 255));
    }
    QImage picture(Side, Side, QImage::Format_RGB32);
    for (int y = 0; y < Side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < Side; ++x) {
            // A pixel is in the frame when it lies fewer than Frame pixels from any of the four
            // edges.
            const bool inFrame = std::min({x, y, Side - 1 - x, Side - 1 - y}) < Frame;
            line[x] = (inFrame ? framed : gradient)[size_t(x + y)];
        }
    }
    return picture;
}

// Any object number without its own case, and ObjectCount or beyond, gets the flat plane.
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

// Indexed by object number, so the entries must follow the order of the object numbers.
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

void populate(Scene3DWindow &view, const QString &text)
{
    for (int i = 0; i < MaterialCount; ++i) {
        if (i == ColorMaterial) {
            view.addMaterial(Material::flat(SlateGrey));
            continue;
        }
        const bool darkGreyAmbient =
            i == LightMaterial6 || i == LightMaterial8 || i == LightMaterial9;
        // Only materials 6, 8 and 9 get a dark grey ambient; the rest stay black.
        Material material = Material::lit(darkGreyAmbient ? QColor(0x20, 0x20, 0x20) : Qt::black);
        // Relies on the order of the material numbers: every lit material up to LightMaterial7
        // gets a built-in picture.
        if (i <= LightMaterial7)
            material.texture = builtInPicture(i);
        view.addMaterial(material);
    }
    for (int object = 0; object < ObjectCount; ++object) {
        view.addObject(meshOf(object, text), ObjectMaterial[size_t(object)]);
        park(view, object);
    }
    // The text's front slot keeps the object's own material; back and shaft get theirs here.
    view.setObjectMaterial(Text, MeshBuilder::TextBack, LightMaterial3);
    view.setObjectMaterial(Text, MeshBuilder::TextShaft, LightMaterial2);
    view.setObjectRotation(Text, TextRotation);
    for (int i = 0; i < int(Lights.size()); ++i) {
        DirectionalLight light;
        light.angleX = Lights[size_t(i)].x;
        light.angleY = Lights[size_t(i)].y;
        view.setLight(i, light);
    }
    view.setBackgroundColor(SlateGrey);
}

// Hides the object, resets it to the unit box and moves it to its own parking spot.
void park(Scene3DWindow &view, int object)
{
    view.setObjectOnStage(object, false);
    view.setObjectSize(object, {1, 1, 1});
    view.setObjectPosition(object, {ParkingX[size_t(object)], ParkingY, 0});
}

} // namespace PlayerScene

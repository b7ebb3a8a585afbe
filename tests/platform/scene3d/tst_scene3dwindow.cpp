// SPDX-License-Identifier: GPL-3.0-or-later
// The player scene drawn by OpenGL: pictures on objects, light, depth, seams, silhouettes,
// picking and the parking row, read back from real frames.
#include "SceneFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace PlayerScene;

// Each test builds its own shown player scene through shownPlayerScene, changes it and reads
// pixels back with grabFramebuffer. QVERIFY(view) fails the test when the window never became
// exposed.
class TestScene3DWindow : public QObject
{
    Q_OBJECT
private slots:
    void drawsWithoutGlError();
    void pictureCoversObjectAndBackgroundElsewhere_data();
    void pictureCoversObjectAndBackgroundElsewhere();
    void faceTurnedToLightIsBrighter_data();
    void faceTurnedToLightIsBrighter();
    void lightColourTintsObject_data();
    void lightColourTintsObject();
    void specularHighlightOnSphere();
    void nearObjectHidesFarObject_data();
    void nearObjectHidesFarObject();
    void solidHidesWhatIsInside_data();
    void solidHidesWhatIsInside();
    void noSeamAcrossMeridian_data();
    void noSeamAcrossMeridian();
    void silhouettesDiffer();
    void pickFindsObjectUnderPoint_data();
    void pickFindsObjectUnderPoint();
    void doubleClickReportsObject();
    void parkingRowVisibleInOrder();
    void stageCarriesDisplayedObject();
    void changedSceneIsDrawnAtTheNextTurnOnce();
    void pictureSpanCoversTheObjectOnScreen_data();
    void pictureSpanCoversTheObjectOnScreen();
    void replacedPictureReusesTexture();
    void pictureKeepsItsColoursInEachPixelLayout_data();
    void pictureKeepsItsColoursInEachPixelLayout();
    void unshownPictureIsNotUploaded();
    void lightsTogetherDoNotWashOutThePicture();
    void lightShinesAlongTurnedAxis_data();
    void lightShinesAlongTurnedAxis();
    void playerLightsShapeDisplayedObject();
};

namespace {

// One row per display object, carrying the PlayerScene index as an int.
void addObjectRows()
{
    QTest::addColumn<int>("object");
    QTest::newRow("cube") << int(Cube);
    QTest::newRow("sphere") << int(Sphere);
    QTest::newRow("cone") << int(Cone);
    QTest::newRow("round cube") << int(RoundCube);
    QTest::newRow("cylinder") << int(Cylinder);
    QTest::newRow("text") << int(Text);
    QTest::newRow("plane") << int(Plane);
}

// Sets only the two angles and the colour; every other field keeps DirectionalLight's defaults.
// lightShinesAlongTurnedAxis pins the angles down: (0, 0) shines toward the viewer along −Z, and X
// 90 shines downward.
DirectionalLight lightAt(float angleX, float angleY, QColor colour = Qt::white)
{
    DirectionalLight light;
    light.angleX = angleX;
    light.angleY = angleY;
    light.colour = colour;
    return light;
}

// Shines along +Z, onto the faces turned to the viewer.
DirectionalLight frontLight()
{
    // Turning by 180 about X reverses the unturned −Z direction to +Z. The light then travels away
    // from the viewer and falls on the faces turned to the camera.
    return lightAt(180, 0);
}

// A plain white lit material without a picture, for reading light alone.
void makePlain(Scene3DWindow &view, int object)
{
    // The same material goes into all three slots, so every part of the object shows it.
    const int material = view.addMaterial(Material::lit());
    for (int slot = 0; slot < 3; ++slot)
        view.setObjectMaterial(object, slot, material);
}

} // namespace

// A fresh scene must draw at the fixture's 982×663 size, with glError returning an empty string.
void TestScene3DWindow::drawsWithoutGlError()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    const QImage frame = view->grabFramebuffer();
    QCOMPARE(view->glError(), QString());
    QCOMPARE(frame.size(), QSize(982, 663));
}

void TestScene3DWindow::pictureCoversObjectAndBackgroundElsewhere_data()
{
    addObjectRows();
}

void TestScene3DWindow::pictureCoversObjectAndBackgroundElsewhere()
{
    QFETCH(int, object);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, object);
    useOneLight(*view, frontLight());
    const QImage picture = twoColourPicture(QColor(230, 20, 20), QColor(20, 20, 230));
    // Only the texture of the object's first material is replaced; the back and shaft slots get
    // grey below.
    view->setTexture(view->scene().objects[object].materials[0], picture);
    // The text's shaft shows its picture along the outline: keep it out of the reading.
    const int grey = view->addMaterial(Material::flat(Qt::gray));
    view->setObjectMaterial(object, MeshBuilder::TextBack, grey);
    view->setObjectMaterial(object, MeshBuilder::TextShaft, grey);
    view->setBackgroundColor(QColor(10, 200, 10));

    // frameOf hides every other object, so mask pixels belong to this object alone. The green
    // background is a colour the two-colour picture never shows.
    const QImage frame = frameOf(*view, object);
    const QImage mask = objectMask(frame, QColor(10, 200, 10));
    const QRect bounds = maskBounds(mask);
    // Bounds above 150×100 confirm the object is drawn at stage size.
    QVERIFY(bounds.width() > 150 && bounds.height() > 100);
    // The picture's left half shows on the object's left, the right half on its right.
    int reddish = 0, bluish = 0, leftPixels = 0, rightPixels = 0;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            if (qGray(mask.pixel(x, y)) == 0)
                continue;
            const QRgb p = frame.pixel(x, y);
            // Only the outer quarters of the bounds are read, away from the middle where the
            // colours meet. A pixel counts as red when red exceeds twice each other channel plus
            // 10. For example, red 200, green 40 and blue 60 passes, since 200 > 130 and 200 > 90.
            const bool leftQuarter = x < bounds.left() + bounds.width() / 4;
            const bool rightQuarter = x > bounds.right() - bounds.width() / 4;
            leftPixels += leftQuarter;
            rightPixels += rightQuarter;
            if (leftQuarter && qRed(p) > 2 * qBlue(p) + 10 && qRed(p) > 2 * qGreen(p) + 10)
                ++reddish;
            if (rightQuarter && qBlue(p) > 2 * qRed(p) + 10 && qBlue(p) > 2 * qGreen(p) + 10)
                ++bluish;
        }
    // A third of each quarter is enough, which leaves room for shading and edge pixels.
    QVERIFY2(reddish > leftPixels / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(reddish).arg(leftPixels)));
    QVERIFY2(bluish > rightPixels / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(bluish).arg(rightPixels)));
    // Pixels near the frame's corners must show the exact background colour.
    QCOMPARE(frame.pixelColor(3, 3), QColor(10, 200, 10));
    QCOMPARE(frame.pixelColor(frame.width() - 3, frame.height() - 3), QColor(10, 200, 10));
}

void TestScene3DWindow::faceTurnedToLightIsBrighter_data()
{
    QTest::addColumn<float>("angleX");
    QTest::addColumn<float>("angleY");
    QTest::addColumn<QVector3D>("litPoint");
    QTest::addColumn<QVector3D>("darkPoint");
    // Points are given at ten times the cube's local scale. at() divides by 10 and subtracts 0.25
    // in Z, so (0, 0, −2.5) becomes (0, 0, −0.5) on the front face and (0, −5, 2.5) becomes (0,
    // −0.5, 0) on the top.
    const QVector3D front(0, 0, -2.5f);
    const QVector3D top(0, -5, 2.5f);
    const QVector3D left(-5, 0, 2.5f);
    QTest::newRow("along +Z lights the front") << 180.f << 0.f << front << top;
    QTest::newRow("downward lights the top") << 90.f << 0.f << top << front;
    QTest::newRow("turned by Y lights the left") << 0.f << -90.f << left << front;
    // X 20 keeps the light mostly travelling toward the viewer, as at X 0, with a small downward
    // part. The top catches it, while the face turned to the camera faces away from it.
    QTest::newRow("down and toward the viewer leaves the front dark")
        << 20.f << 0.f << top << front;
}

void TestScene3DWindow::faceTurnedToLightIsBrighter()
{
    QFETCH(float, angleX);
    QFETCH(float, angleY);
    QFETCH(QVector3D, litPoint);
    QFETCH(QVector3D, darkPoint);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Cube);
    makePlain(*view, Cube);
    view->setStageRotation({0, 0, 0});
    useOneLight(*view, lightAt(angleX, angleY));
    // Turn the cube a little so that its left side faces the camera too.
    view->setObjectRotation(Cube, {0, angleY != 0 ? -30.f : 0.f, 0});
    const QImage frame = frameOf(*view, Cube);
    auto at = [&](const QVector3D &p) {
        const QMatrix4x4 model = view->scene().modelMatrix(Cube);
        // Scaling by 0.98 pulls the point just inside its face, so the rounded pixel lands on the
        // face rather than on an edge.
        const QVector3D local = p / 10 - QVector3D(0, 0, 0.25f);
        const QVector3D world = model.map(local * 0.98f);
        return frame.pixel(view->mapToView(world).toPoint());
    };
    const int lit = brightness(at(litPoint));
    const int dark = brightness(at(darkPoint));
    // The lit point must exceed the dark one by 150 in the summed channels, out of a maximum of
    // 765.
    QVERIFY2(lit > dark + 150, qPrintable(QStringLiteral("lit %1, dark %2").arg(lit).arg(dark)));
}

void TestScene3DWindow::lightColourTintsObject_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("channel");
    QTest::newRow("red") << QColor(Qt::red) << 0;
    QTest::newRow("green") << QColor(Qt::green) << 1;
    QTest::newRow("blue") << QColor(Qt::blue) << 2;
}

void TestScene3DWindow::lightColourTintsObject()
{
    QFETCH(QColor, colour);
    QFETCH(int, channel);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Sphere);
    makePlain(*view, Sphere);
    useOneLight(*view, frontLight());
    // Only light 0's colour changes; frontLight made it white.
    view->setLightColor(0, colour);
    const QImage frame = frameOf(*view, Sphere);
    // The pixel at world point (−2, 2, 0) on the plain white sphere must take the light's colour.
    // Its channel must be above 120 and the other two below 10.
    const QColor pixel = frame.pixelColor(view->mapToView({-2, 2, 0}).toPoint());
    const int channels[3] = {pixel.red(), pixel.green(), pixel.blue()};
    QVERIFY2(channels[channel] > 120, qPrintable(pixel.name()));
    for (int c = 0; c < 3; ++c)
        if (c != channel)
            QVERIFY2(channels[c] < 10, qPrintable(pixel.name()));
}

void TestScene3DWindow::specularHighlightOnSphere()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Sphere);
    Material shiny = Material::lit();
    // Black diffuse leaves the specular term alone, so any brightness comes from the highlight.
    shiny.diffuse = Qt::black;
    shiny.specular = Qt::white;
    view->setObjectMaterial(Sphere, 0, view->addMaterial(shiny));
    // Light from behind the camera: the highlight sits where the surface faces the viewer.
    useOneLight(*view, frontLight());
    const QImage frame = frameOf(*view, Sphere);
    const QPoint centre = view->mapToView({0, -0.3f, -2.5f}).toPoint();
    const QPoint rim = view->mapToView({-4.6f, 0, 2.5f}).toPoint();
    // The point near the facing centre must sum above 600, and the rim point, where the surface
    // turns away, must sum below 60.
    QVERIFY2(brightness(frame.pixel(centre)) > 600, qPrintable(frame.pixelColor(centre).name()));
    QVERIFY2(brightness(frame.pixel(rim)) < 60, qPrintable(frame.pixelColor(rim).name()));
}

// Two lights that each light the front fully give it full light, not twice: the picture keeps
// its own brightness.
void TestScene3DWindow::lightsTogetherDoNotWashOutThePicture()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Cube);
    view->setStageRotation({0, 0, 0});
    Material matte = Material::lit();
    matte.specular = Qt::black;
    // A uniform grey 100 picture makes the expected value exact. With two full front lights, the
    // front centre must stay within 8 of 100.
    matte.texture = twoColourPicture(QColor(100, 100, 100), QColor(100, 100, 100));
    view->setObjectMaterial(Cube, 0, view->addMaterial(matte));
    useOneLight(*view, frontLight());
    // Light 1 gets the same front light again after useOneLight switched it off.
    view->setLight(1, frontLight());
    const QImage frame = frameOf(*view, Cube);
    const QColor centre = frame.pixelColor(
        view->mapToView(view->scene().modelMatrix(Cube).map({0, 0, -0.5f})).toPoint());
    QVERIFY2(qAbs(centre.red() - 100) < 8 && qAbs(centre.blue() - 100) < 8,
             qPrintable(centre.name()));
}

void TestScene3DWindow::nearObjectHidesFarObject_data()
{
    QTest::addColumn<bool>("cubeNear");
    // Both rows are tried so that depth, not drawing order, decides which colour shows at the
    // centre.
    QTest::newRow("first drawn is near") << true;
    QTest::newRow("last drawn is near") << false;
}

void TestScene3DWindow::nearObjectHidesFarObject()
{
    QFETCH(bool, cubeNear);
    auto view = shownPlayerScene();
    QVERIFY(view);
    view->setObjectMaterial(Cube, 0, view->addMaterial(Material::flat(Qt::red)));
    view->setObjectMaterial(Sphere, 0, view->addMaterial(Material::flat(Qt::blue)));
    view->setObjectSize(Cube, {4, 4, 4});
    view->setObjectSize(Sphere, {4, 4, 4});
    // The near object sits at z = −5, toward the camera, and the far one at +5. Both cover the
    // view centre.
    view->setObjectPosition(Cube, {0, 0, cubeNear ? -5.f : 5.f});
    view->setObjectPosition(Sphere, {0, 0, cubeNear ? 5.f : -5.f});
    for (int i = 0; i < ObjectCount; ++i)
        view->setObjectVisible(i, i == Cube || i == Sphere);
    const QImage frame = view->grabFramebuffer();
    const QColor centre = frame.pixelColor(view->mapToView({0, 0, 0}).toPoint());
    // Flat materials show their colour unchanged, so an exact compare works.
    QCOMPARE(centre, cubeNear ? QColor(Qt::red) : QColor(Qt::blue));
}

void TestScene3DWindow::solidHidesWhatIsInside_data()
{
    QTest::addColumn<int>("object");
    QTest::addColumn<QVector3D>("size");
    QTest::addColumn<QVector3D>("rotation");
    QTest::newRow("cube") << int(Cube) << QVector3D(10, 10, 10) << QVector3D();
    // Negative sizes mirror the solid, which reverses the winding seen on screen. The rows combine
    // mirroring and turns so that solids are also seen from below and from above.
    QTest::newRow("cube mirrored") << int(Cube) << QVector3D(-10, 10, 10) << QVector3D();
    QTest::newRow("round cube turned")
        << int(RoundCube) << QVector3D(10, 8, 6) << QVector3D(30, 40, 10);
    QTest::newRow("sphere mirrored twice")
        << int(Sphere) << QVector3D(10, -10, -10) << QVector3D(0, 70, 0);
    QTest::newRow("cylinder from below")
        << int(Cylinder) << QVector3D(10, 10, 10) << QVector3D(-60, 0, 0);
    QTest::newRow("cylinder from above")
        << int(Cylinder) << QVector3D(10, 10, 10) << QVector3D(60, 0, 0);
    QTest::newRow("cone mirrored, from below")
        << int(Cone) << QVector3D(10, -10, 10) << QVector3D(50, 20, 0);
}

// Solids are drawn without the triangles that face away. Were a solid's near side taken for
// its far side (a triangle wound the wrong way, a mirroring size), a small object inside would
// show through.
void TestScene3DWindow::solidHidesWhatIsInside()
{
    QFETCH(int, object);
    QFETCH(QVector3D, size);
    QFETCH(QVector3D, rotation);
    auto view = shownPlayerScene();
    QVERIFY(view);
    // The plane is the inner card unless the solid is the plane itself. At size 2 it lies inside
    // the solid.
    const int inside = object == Plane ? Cube : Plane;
    for (int i = 0; i < ObjectCount; ++i)
        view->setObjectVisible(i, i == object || i == inside);
    view->setObjectMaterial(object, 0, view->addMaterial(Material::flat(Qt::darkGreen)));
    view->setObjectSize(object, size);
    view->setObjectRotation(object, rotation);
    view->setObjectPosition(object, {0, 0, 0});
    // A card across the middle, facing the viewer whichever way the solid turns.
    view->setObjectMaterial(inside, 0, view->addMaterial(Material::flat(Qt::magenta)));
    view->setObjectSize(inside, {2, 2, 2});
    view->setObjectPosition(inside, {0, 0, 0});
    view->setBackgroundColor(Qt::black);

    const QImage frame = view->grabFramebuffer();
    int solid = 0, seenInside = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            solid += c == QColor(Qt::darkGreen);
            seenInside += c == QColor(Qt::magenta);
        }
    // Not one magenta pixel may show, while more than 20000 dark green pixels prove the solid was
    // drawn.
    QCOMPARE(seenInside, 0);
    QVERIFY2(solid > 20000, qPrintable(QString::number(solid)));
}

void TestScene3DWindow::noSeamAcrossMeridian_data()
{
    QTest::addColumn<int>("object");
    QTest::newRow("sphere") << int(Sphere);
    QTest::newRow("cylinder") << int(Cylinder);
}

void TestScene3DWindow::noSeamAcrossMeridian()
{
    QFETCH(int, object);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, object);
    useOneLight(*view, frontLight());
    // A picture that wraps around smoothly: any jump at the seam comes from the mesh.
    QImage picture(256, 64, QImage::Format_ARGB32);
    for (int x = 0; x < picture.width(); ++x) {
        // Sampling at x + 0.5 puts the first and last columns half a step either side of angle 0.
        // The two ends then differ no more than neighbouring columns do. Red runs as the cosine
        // and green as the sine, each 128 ± 100.
        const double a = 2 * M_PI * (x + 0.5) / picture.width();
        const QColor c(int(128 + 100 * std::cos(a)), int(128 + 100 * std::sin(a)), 90);
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixelColor(x, y, c);
    }
    view->setTexture(view->scene().objects[object].materials[0], picture);
    // The seam (u = 0 and 1) lies at the back; turn it to the viewer.
    view->setObjectRotation(object, {0, 180, 0});
    const QImage frame = frameOf(*view, object);
    const QPoint centre = view->mapToView({0, 0, -2.5f}).toPoint();
    int largest = 0;
    // Five rows 20 pixels apart and 120 columns around the centre are scanned. Neighbouring pixels
    // may differ by at most 8 in any channel, which a picture squeezed at the seam would exceed.
    for (int row = centre.y() - 40; row <= centre.y() + 40; row += 20)
        for (int x = centre.x() - 60; x < centre.x() + 60; ++x) {
            const QRgb a = frame.pixel(x, row);
            const QRgb b = frame.pixel(x + 1, row);
            largest = std::max({largest, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                qAbs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(largest <= 8, qPrintable(QString::number(largest)));
    // The picture is really there: colours at both sides of the seam come from its two ends.
    const QColor leftOfSeam = frame.pixelColor(centre - QPoint(20, 0));
    const QColor rightOfSeam = frame.pixelColor(centre + QPoint(20, 0));
    QVERIFY2(leftOfSeam.green() < rightOfSeam.green() - 10,
             qPrintable(leftOfSeam.name() + rightOfSeam.name()));
}

void TestScene3DWindow::silhouettesDiffer()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    // One flat white material for every object, so each mask shows only shape.
    const int flat = view->addMaterial(Material::flat(Qt::white));
    QVector<QImage> masks;
    for (int object = 0; object < ObjectCount; ++object) {
        putOnStage(*view, object);
        for (int slot = 0; slot < 3; ++slot)
            view->setObjectMaterial(object, slot, flat);
        // Each object is put on stage in turn and drawn alone. Earlier objects stay on stage but
        // are hidden by frameOf.
        masks.append(objectMask(frameOf(*view, object), view->scene().background));
        QVERIFY(maskBounds(masks.last()).width() > 100);
    }
    for (int a = 0; a < ObjectCount; ++a)
        for (int b = a + 1; b < ObjectCount; ++b) {
            // For each pair, either counts pixels covered by at least one mask and one counts
            // pixels covered by exactly one. More than 2% must differ: with 40000 pixels in
            // either, over 800.
            int either = 0, one = 0;
            for (int y = 0; y < masks[a].height(); ++y) {
                const uchar *ra = masks[a].constScanLine(y);
                const uchar *rb = masks[b].constScanLine(y);
                for (int x = 0; x < masks[a].width(); ++x) {
                    either += (ra[x] | rb[x]) != 0;
                    one += (ra[x] != 0) != (rb[x] != 0);
                }
            }
            QVERIFY2(one > either / 50,
                     qPrintable(QStringLiteral("objects %1 and %2 look alike").arg(a).arg(b)));
        }
}

void TestScene3DWindow::pickFindsObjectUnderPoint_data()
{
    addObjectRows();
}

void TestScene3DWindow::pickFindsObjectUnderPoint()
{
    QFETCH(int, object);
    auto view = shownPlayerScene();
    QVERIFY(view);
    const QRgb marker = qRgb(255, 0, 255); // a colour no lit picture in the scene shows
    const int flat = view->addMaterial(Material::flat(QColor(marker)));
    for (int slot = 0; slot < 3; ++slot)
        view->setObjectMaterial(object, slot, flat);
    view->setBackgroundColor(Qt::black);
    // Each object is first picked in its parking place and then on stage.
    for (bool onStage : {false, true}) {
        if (onStage)
            putOnStage(*view, object);
        const QImage frame = view->grabFramebuffer();
        // Every marker pixel belongs to the object; pick where the frame shows it.
        QRect bounds;
        // Bounds are found on every second pixel, then sampled every 7 pixels. Each marker pixel,
        // taken at its centre, must pick this object.
        for (int y = 0; y < frame.height(); y += 2)
            for (int x = 0; x < frame.width(); x += 2)
                if (frame.pixel(x, y) == marker)
                    bounds |= QRect(x, y, 1, 1);
        QVERIFY(bounds.isValid());
        int checked = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); y += 7)
            for (int x = bounds.left(); x <= bounds.right(); x += 7)
                if (frame.pixel(x, y) == marker) {
                    QCOMPARE(view->pick(QPointF(x + 0.5, y + 0.5)), object);
                    ++checked;
                }
        QVERIFY(checked > 0);
    }
    // The top-left corner and the right edge at mid height show background, where pick returns −1.
    QCOMPARE(view->pick(QPointF(3, 3)), -1);
    QCOMPARE(view->pick(QPointF(view->width() - 3, view->height() / 2)), -1);
}

void TestScene3DWindow::doubleClickReportsObject()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    QSignalSpy spy(view.get(), &Scene3DWindow::objectDoubleClicked);
    // The cone's parking place is mapped to the screen. A double click there must emit
    // objectDoubleClicked once with the cone's index, and a click on the background must emit
    // nothing more.
    const QPoint cone = view->mapToView({ParkingX[Cone], ParkingY, 0}).toPoint();
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, cone);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), int(Cone));
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(spy.size(), 1);
}

void TestScene3DWindow::parkingRowVisibleInOrder()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    // Seven distinct flat colours, one per object, let each object's bounds be found by exact
    // pixel match.
    const QColor colours[ObjectCount] = {Qt::red,     Qt::green, Qt::blue, Qt::yellow,
                                         Qt::magenta, Qt::cyan,  Qt::white};
    for (int object = 0; object < ObjectCount; ++object) {
        const int material = view->addMaterial(Material::flat(colours[object]));
        for (int slot = 0; slot < 3; ++slot)
            view->setObjectMaterial(object, slot, material);
    }
    view->setBackgroundColor(Qt::black);
    const QImage frame = view->grabFramebuffer();
    QMap<float, int> byCentre;
    for (int object = 0; object < ObjectCount; ++object) {
        QRect bounds;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixel(x, y) == colours[object].rgb())
                    bounds |= QRect(x, y, 1, 1);
        QVERIFY2(bounds.width() > 10 && bounds.height() > 10, qPrintable(QString::number(object)));
        // Whole: clear of the frame's edges.
        QVERIFY(frame.rect().adjusted(2, 2, -2, -2).contains(bounds));
        // Keyed by horizontal centre, the map yields the objects from left to right.
        byCentre.insert(float(bounds.center().x()), object);
        // One row: all objects share the same height on screen.
        const QPointF centre = view->mapToView({ParkingX[size_t(object)], ParkingY, 0});
        // The text alone is exempt from covering its parking point.
        QVERIFY(bounds.contains(centre.toPoint()) || object == Text);
    }
    const QList<int> order = byCentre.values();
    // The screen order differs from the index order: the plane sits between the round cube and the
    // cylinder.
    QCOMPARE(order, (QList<int>{Cube, Sphere, Cone, RoundCube, Plane, Cylinder, Text}));
}

void TestScene3DWindow::stageCarriesDisplayedObject()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Cube);
    // Each reading draws the cube alone and takes the bounds of all pixels that are not
    // background.
    const QRect before = maskBounds(objectMask(frameOf(*view, Cube), view->scene().background));
    view->setStagePosition({4, 0, 0});
    const QRect moved = maskBounds(objectMask(frameOf(*view, Cube), view->scene().background));
    // Moving the stage 4 units along X must shift the cube's centre by more than 50 pixels.
    QVERIFY2(moved.center().x() > before.center().x() + 50, "moving the stage moves the object");
    view->setStagePosition({0, 0, 0});
    view->setStageRotation({0, 45, 0});
    const QRect turned = maskBounds(objectMask(frameOf(*view, Cube), view->scene().background));
    QVERIFY2(turned.width() > before.width() + 30, "a turned cube shows two faces");
    // A parked object stays in its place whatever the stage does.
    const QRect parked = maskBounds(objectMask(frameOf(*view, Sphere), view->scene().background));
    QVERIFY(parked.contains(view->mapToView({ParkingX[Sphere], ParkingY, 0}).toPoint()));
}

void TestScene3DWindow::pictureKeepsItsColoursInEachPixelLayout_data()
{
    // Each row shows a picture in one layout, then replaces it in the same texture with a picture
    // in another layout. The rows pair red-first and blue-first byte orders, with and without
    // alpha and premultiplication.
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QImage::Format>("before");
    QTest::newRow("ARGB32 after RGBA8888") << QImage::Format_ARGB32 << QImage::Format_RGBA8888;
    QTest::newRow("RGB32 after RGBX8888") << QImage::Format_RGB32 << QImage::Format_RGBX8888;
    QTest::newRow("premultiplied ARGB32 after RGB888")
        << QImage::Format_ARGB32_Premultiplied << QImage::Format_RGB888;
    QTest::newRow("RGBA8888 after ARGB32") << QImage::Format_RGBA8888 << QImage::Format_ARGB32;
    QTest::newRow("RGBX8888 after RGB32") << QImage::Format_RGBX8888 << QImage::Format_RGB32;
    QTest::newRow("RGB888 after premultiplied RGBA8888")
        << QImage::Format_RGB888 << QImage::Format_RGBA8888_Premultiplied;
}

// Pictures in memory with red first and with blue first show the same colours, also when a
// picture of the other layout is replaced in the same texture.
void TestScene3DWindow::pictureKeepsItsColoursInEachPixelLayout()
{
    QFETCH(QImage::Format, format);
    QFETCH(QImage::Format, before);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Plane);
    useOneLight(*view, frontLight());
    Material matte = Material::lit();
    matte.specular = Qt::black;
    const int material = view->addMaterial(matte);
    view->setObjectMaterial(Plane, 0, material);
    const QPoint centre = view->mapToView(PlayerScene::StagePlace).toPoint();
    const QColor orange(230, 120, 20);
    const QColor violet(20, 60, 230);
    // Violet must show blue above green above red, with margins of 60 and 20; swapped red and blue
    // channels would break that order. Orange below must show red above green above blue, with
    // margins of 60.
    view->setTexture(material, twoColourPicture(violet, violet, {96, 64}).convertToFormat(before));
    QImage frame = frameOf(*view, Plane);
    QColor shown = frame.pixelColor(centre);
    QVERIFY2(shown.blue() > shown.green() + 60 && shown.green() > shown.red() + 20,
             qPrintable(shown.name()));
    view->setTexture(material, twoColourPicture(orange, orange, {96, 64}).convertToFormat(format));
    // The plane is already the only visible object, so a plain grab is enough.
    frame = view->grabFramebuffer();
    shown = frame.pixelColor(centre);
    QVERIFY2(shown.red() > shown.green() + 60 && shown.green() > shown.blue() + 60,
             qPrintable(shown.name()));
}

// Frames of a transition come as fast as they are filtered: each must reach the screen at the
// next turn of the event loop, not after Qt's update delay, and changes made together make one
// frame.
void TestScene3DWindow::changedSceneIsDrawnAtTheNextTurnOnce()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    // frameSwapped counts the frames actually presented.
    QSignalSpy swapped(view.get(), &QOpenGLWindow::frameSwapped);
    QTest::qWait(50); // the frames of setting up
    swapped.clear();
    view->setBackgroundColor(Qt::darkBlue);
    view->setObjectRotation(Cube, {10, 20, 30});
    view->setTexture(view->scene().objects[Cube].materials[0], twoColourPicture(Qt::red, Qt::blue));
    // The three changes must not draw straight away. One pass over the posted events draws exactly
    // one frame, and 50 ms more draws no second one.
    QCOMPARE(swapped.count(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(swapped.count(), 1);
    QTest::qWait(50);
    QCOMPARE(swapped.count(), 1);
}

void TestScene3DWindow::pictureSpanCoversTheObjectOnScreen_data()
{
    // Objects whose picture covers all they show of themselves.
    QTest::addColumn<int>("object");
    QTest::newRow("plane") << int(Plane);
    QTest::newRow("sphere") << int(Sphere);
    QTest::newRow("cylinder") << int(Cylinder);
    QTest::newRow("cone") << int(Cone);
}

// A transition's frames are made as large as the object can show them: never smaller than the
// object on screen, whichever way it turns, larger as it comes nearer, and not much larger
// than needed.
void TestScene3DWindow::pictureSpanCoversTheObjectOnScreen()
{
    QFETCH(int, object);
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, object);
    view->setBackgroundColor(Qt::black);
    const int flat = view->addMaterial(Material::flat(Qt::white));
    view->setObjectMaterial(object, 0, flat);
    const QSize viewport = view->size();
    // The span is taken once, before any turn. Every turn below must fit inside it, and
    // pictureSpan must return the same value after the turn.
    const QSizeF span = view->scene().pictureSpan(object, viewport);
    for (const QVector3D &turn : {QVector3D(), QVector3D(0, 80, 0), QVector3D(60, 30, 0),
                                  QVector3D(-80, 0, 45), QVector3D(0, 45, 0)}) {
        view->setObjectRotation(object, turn);
        const QRect onScreen = maskBounds(objectMask(frameOf(*view, object), Qt::black));
        QVERIFY(!onScreen.isEmpty());
        QVERIFY2(span.width() >= onScreen.width() && span.height() >= onScreen.height(),
                 qPrintable(QStringLiteral("span %1x%2, on screen %3x%4")
                                .arg(span.width())
                                .arg(span.height())
                                .arg(onScreen.width())
                                .arg(onScreen.height())));
        QCOMPARE(view->scene().pictureSpan(object, viewport), span);
        // Unturned, the plane facing the viewer must fill its span to within a factor of 1.6 in
        // width.
        if (object == Plane && turn.isNull())
            QVERIFY(span.width() < 1.6 * onScreen.width());
    }
    // Moving the stage to z = −10 brings the object nearer the camera, so the span must grow by
    // more than 20% in both directions.
    view->setStagePosition({0, 0, -10});
    const QSizeF nearer = view->scene().pictureSpan(object, viewport);
    QVERIFY(nearer.width() > span.width() * 1.2 && nearer.height() > span.height() * 1.2);
}

void TestScene3DWindow::replacedPictureReusesTexture()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Plane);
    useOneLight(*view, frontLight());
    // LightMaterial5 is used directly as a material index.
    const int material = LightMaterial5;
    view->setTexture(material, twoColourPicture(Qt::red, Qt::red, {320, 200}));
    QImage frame = frameOf(*view, Plane);
    const QPoint centre = view->mapToView(PlayerScene::StagePlace).toPoint();
    QVERIFY(frame.pixelColor(centre).red() > 150);
    // A same-size replacement must upload into the existing texture: one more update and no new
    // allocation.
    const SceneRenderer::TextureStats first = view->textureStats();

    view->setTexture(material, twoColourPicture(Qt::blue, Qt::blue, {320, 200}));
    frame = view->grabFramebuffer();
    // The highlight adds grey; the picture's colour must dominate.
    QVERIFY2(frame.pixelColor(centre).blue() > frame.pixelColor(centre).red() + 100,
             qPrintable(frame.pixelColor(centre).name()));
    QCOMPARE(view->textureStats().allocations, first.allocations);
    QCOMPARE(view->textureStats().updates, first.updates + 1);

    // A 100×80 picture differs in size from 320×200 and costs one more allocation.
    view->setTexture(material, twoColourPicture(Qt::green, Qt::green, {100, 80}));
    frame = view->grabFramebuffer();
    QVERIFY2(frame.pixelColor(centre).green() > frame.pixelColor(centre).blue() + 100,
             qPrintable(frame.pixelColor(centre).name()));
    QCOMPARE(view->textureStats().allocations, first.allocations + 1);

    // An unchanged picture is not uploaded again, also when it is set again; one changed in
    // place is.
    view->grabFramebuffer();
    // The material's own image, set again unchanged, causes no upload. Filling the copy changes
    // it, so setting it again must upload once more.
    QImage green = view->scene().materials[material].texture;
    view->setTexture(material, green);
    view->grabFramebuffer();
    QCOMPARE(view->textureStats().allocations, first.allocations + 1);
    QCOMPARE(view->textureStats().updates, first.updates + 1);
    green.fill(Qt::magenta);
    view->setTexture(material, green);
    frame = view->grabFramebuffer();
    QCOMPARE(view->textureStats().updates, first.updates + 2);
    QVERIFY2(frame.pixelColor(centre).red() > frame.pixelColor(centre).green() + 100,
             qPrintable(frame.pixelColor(centre).name()));
}

// The held photos of materials no object shows stay off the GPU until an object shows them.
void TestScene3DWindow::unshownPictureIsNotUploaded()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Plane);
    useOneLight(*view, frontLight());
    view->grabFramebuffer();
    // No object shows LightMaterial8 yet, so its new picture causes neither an allocation nor an
    // update until the plane takes that material.
    const SceneRenderer::TextureStats before = view->textureStats();
    view->setTexture(LightMaterial8, twoColourPicture(Qt::blue, Qt::blue, {320, 200}));
    view->grabFramebuffer();
    QCOMPARE(view->textureStats().allocations, before.allocations);
    QCOMPARE(view->textureStats().updates, before.updates);

    view->setObjectMaterial(Plane, 0, LightMaterial8);
    const QImage frame = view->grabFramebuffer();
    QCOMPARE(view->textureStats().allocations, before.allocations + 1);
    const QPoint centre = view->mapToView(PlayerScene::StagePlace).toPoint();
    QVERIFY2(frame.pixelColor(centre).blue() > frame.pixelColor(centre).red() + 100,
             qPrintable(frame.pixelColor(centre).name()));
}

void TestScene3DWindow::lightShinesAlongTurnedAxis_data()
{
    QTest::addColumn<float>("angleX");
    QTest::addColumn<float>("angleY");
    QTest::addColumn<QVector3D>("direction");
    // h is the sine and cosine of 45°, about 0.71.
    const float h = std::sqrt(0.5f);
    QTest::newRow("unturned: toward the viewer") << 0.f << 0.f << QVector3D(0, 0, -1);
    QTest::newRow("X 90: downward") << 90.f << 0.f << QVector3D(0, 1, 0);
    QTest::newRow("Y 90: to the left") << 0.f << 90.f << QVector3D(-1, 0, 0);
    // X first, then Y: the other order would give (-0.5, 0.71, -0.5).
    QTest::newRow("X 45 then Y 90") << 45.f << 90.f << QVector3D(-h, h, 0);
}

void TestScene3DWindow::lightShinesAlongTurnedAxis()
{
    QFETCH(float, angleX);
    QFETCH(float, angleY);
    QFETCH(QVector3D, direction);
    // Only the computed direction is compared, within 1e-4, with no window involved.
    const QVector3D actual = lightAt(angleX, angleY).direction();
    QVERIFY2(
        (actual - direction).length() < 1e-4f,
        qPrintable(QStringLiteral("%1 %2 %3").arg(actual.x()).arg(actual.y()).arg(actual.z())));
}

void TestScene3DWindow::playerLightsShapeDisplayedObject()
{
    auto view = shownPlayerScene();
    QVERIFY(view);
    putOnStage(*view, Cube);
    // The player's own lights stay as they are; only the stage turns 30° about Y so that a side
    // face shows.
    view->setStageRotation({0, 30, 0});
    const QImage frame = view->grabFramebuffer();
    // When SCENE3D_SCREENSHOTS names a folder, the frame is saved there as player-scene.png.
    const QString folder = qEnvironmentVariable("SCENE3D_SCREENSHOTS");
    if (!folder.isEmpty())
        frame.save(QDir(folder).filePath(QStringLiteral("player-scene.png")));
    // The four lights shade the faces of the displayed cube apart: the front, where the photo
    // is, and the top take full light, the turned side clearly less.
    const QMatrix4x4 model = view->scene().modelMatrix(Cube);
    const auto at = [&](const QVector3D &p) {
        return brightness(frame.pixel(view->mapToView(model.map(p)).toPoint()));
    };
    const int front = at({0, 0, -0.49f});
    const int top = at({0, -0.49f, 0});
    const int side = at({0.49f, 0, 0});
    const QString readings =
        QStringLiteral("front %1, top %2, side %3").arg(front).arg(top).arg(side);
    // Front and top must each exceed the side by 60 in the summed channels.
    QVERIFY2(front > side + 60 && top > side + 60, qPrintable(readings));
}

QTEST_MAIN(TestScene3DWindow)
#include "tst_scene3dwindow.moc"

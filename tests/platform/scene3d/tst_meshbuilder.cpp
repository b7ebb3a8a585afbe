// SPDX-License-Identifier: GPL-3.0-or-later
// Meshes of the seven display objects, the outline triangulator and ray hits, without OpenGL.
#include "platform/scene3d/Mesh.h"
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Triangulator.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

#include <functional>

// Checks the seven display meshes, the outline triangulator and ray hits on the CPU alone, without
// any OpenGL context. Data rows carry each mesh as a std::function factory, which this declaration
// lets QTest keep in a column, and addMeshRows fills the columns shared by the bounds, normal and
// winding tests. The triangulation test paints glyph contours twice into 400×400 masks through
// fillMask: once as an odd-even path and once as the returned triangles. It then counts the pixels
// where the two masks differ. The ray test checks Mesh::intersect distances against the half-unit
// cube and sphere.
Q_DECLARE_METATYPE(std::function<Mesh()>)

class TestMeshBuilder : public QObject
{
    Q_OBJECT
private slots:
    void fillsUnitBox_data();
    void fillsUnitBox();
    void normalsAreUnitAndPointOutward_data();
    void normalsAreUnitAndPointOutward();
    void solidsTurnEveryTriangleOutwards_data();
    void solidsTurnEveryTriangleOutwards();
    void seamVerticesAreDuplicated_data();
    void seamVerticesAreDuplicated();
    void coneHasItsSubdivisions();
    void textHasFrontBackAndShaft();
    void triangulationCoversTheOutline_data();
    void triangulationCoversTheOutline();
    void rayHitsNearestSurface();
};

namespace {

// Adds the columns make and flat and one row per display mesh. flat is true only for the plane,
// whose extent is checked on two axes and whose normals must all face −Z. With convexOnly the text
// row is left out, because glyph normals need not point away from the centre.
void addMeshRows(bool convexOnly)
{
    QTest::addColumn<std::function<Mesh()>>("make");
    QTest::addColumn<bool>("flat");
    QTest::newRow("cube") << std::function<Mesh()>([] { return MeshBuilder::cube(); }) << false;
    QTest::newRow("sphere") << std::function<Mesh()>([] { return MeshBuilder::sphere(); }) << false;
    QTest::newRow("cone") << std::function<Mesh()>([] { return MeshBuilder::cone(); }) << false;
    QTest::newRow("round cube") << std::function<Mesh()>([] { return MeshBuilder::roundCube(); })
                                << false;
    QTest::newRow("cylinder") << std::function<Mesh()>([] { return MeshBuilder::cylinder(); })
                              << false;
    QTest::newRow("plane") << std::function<Mesh()>([] { return MeshBuilder::plane(); }) << true;
    if (!convexOnly)
        QTest::newRow("text") << std::function<Mesh()>([] {
            return PlayerScene::textMesh(QStringLiteral("ABC"));
        }) << false;
}

// Paints into a black 400×400 greyscale image with antialiasing off, so each pixel is either 0 or
// white and the masks compare exact coverage. The transform maps the unit square centred on the
// origin to a 380-pixel square in the middle: x = 0.5 lands at 200 + 0.5·380 = 390, leaving a
// 10-pixel margin.
QImage fillMask(const std::function<void(QPainter &)> &draw)
{
    QImage image(400, 400, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.translate(200, 200);
    painter.scale(380, 380);
    draw(painter);
    return image;
}

} // namespace

void TestMeshBuilder::fillsUnitBox_data()
{
    addMeshRows(false);
}

// Each mesh must be a triangle list whose indices all stay in range and whose texture coordinates
// stay within [0, 1] up to 1e-4. Its positions must span −0.5 to 0.5 on each checked axis within
// 0.01.
void TestMeshBuilder::fillsUnitBox()
{
    QFETCH(std::function<Mesh()>, make);
    QFETCH(bool, flat);
    const Mesh mesh = make();
    QVERIFY(!mesh.indices.isEmpty());
    QCOMPARE(mesh.indices.size() % 3, 0);
    // The bounds start at ±1e9, so the first vertex replaces them.
    QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const Vertex &v : mesh.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], v.position[axis]);
            high[axis] = std::max(high[axis], v.position[axis]);
        }
        QVERIFY2(v.uv.x() >= -1e-4f && v.uv.x() <= 1.0001f && v.uv.y() >= -1e-4f &&
                     v.uv.y() <= 1.0001f,
                 "texture coordinates stay within the picture");
    }
    for (const quint32 index : mesh.indices)
        QVERIFY(index < quint32(mesh.vertices.size()));
    // The plane is measured on X and Y only; its Z extent must be exactly zero.
    const int axes = flat ? 2 : 3;
    for (int axis = 0; axis < axes; ++axis) {
        QVERIFY2(qAbs(low[axis] + 0.5f) < 0.01f, qPrintable(QString::number(low[axis])));
        QVERIFY2(qAbs(high[axis] - 0.5f) < 0.01f, qPrintable(QString::number(high[axis])));
    }
    if (flat)
        QCOMPARE(high.z() - low.z(), 0.f);
}

void TestMeshBuilder::normalsAreUnitAndPointOutward_data()
{
    addMeshRows(true);
}

// Normals must have unit length within 1e-4. For the convex bodies, the dot product with the
// position must be positive, so each normal points away from the origin. The plane's normals must
// all equal (0, 0, −1).
void TestMeshBuilder::normalsAreUnitAndPointOutward()
{
    QFETCH(std::function<Mesh()>, make);
    QFETCH(bool, flat);
    const Mesh mesh = make();
    for (const Vertex &v : mesh.vertices) {
        QVERIFY(qAbs(v.normal.length() - 1) < 1e-4f);
        if (flat)
            QCOMPARE(v.normal, QVector3D(0, 0, -1));
        else
            QVERIFY2(QVector3D::dotProduct(v.normal, v.position) > 0,
                     "a convex body's normals leave its centre");
    }
}

void TestMeshBuilder::solidsTurnEveryTriangleOutwards_data()
{
    addMeshRows(false);
}

// The renderer skips the triangles of a solid that face away; a triangle wound the wrong way
// would leave a hole where it faces the viewer.
void TestMeshBuilder::solidsTurnEveryTriangleOutwards()
{
    QFETCH(std::function<Mesh()>, make);
    QFETCH(bool, flat);
    const Mesh mesh = make();
    // Only the plane and the text may report an open mesh, and every other mesh must report
    // closed. Open meshes skip the winding check.
    const bool text = QByteArray(QTest::currentDataTag()) == "text";
    QCOMPARE(mesh.closed, !flat && !text);
    if (!mesh.closed)
        return;
    int checked = 0;
    for (qsizetype i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Vertex &a = mesh.vertices[mesh.indices[i]];
        const Vertex &b = mesh.vertices[mesh.indices[i + 1]];
        const Vertex &c = mesh.vertices[mesh.indices[i + 2]];
        const QVector3D wound =
            QVector3D::crossProduct(b.position - a.position, c.position - a.position);
        if (wound.length() < 1e-7f)
            continue; // a pole's or an apex's sliver covers no pixel
        // Seen from outside along the normals, the corners run clockwise on the Y-down screen.
        QVERIFY2(QVector3D::dotProduct(wound, a.normal + b.normal + c.normal) < 0,
                 qPrintable(QStringLiteral("triangle %1").arg(i / 3)));
        ++checked;
    }
    // More than 90% of the triangles must be large enough to check, so skipping slivers cannot
    // hide a mesh that collapsed. With 3000 indices there are 1000 triangles, and checked must
    // exceed 900.
    QVERIFY(checked > mesh.indices.size() / 3 * 9 / 10);
}

void TestMeshBuilder::seamVerticesAreDuplicated_data()
{
    QTest::addColumn<std::function<Mesh()>>("make");
    QTest::newRow("sphere") << std::function<Mesh()>([] { return MeshBuilder::sphere(); });
    QTest::newRow("cylinder") << std::function<Mesh()>([] { return MeshBuilder::cylinder(); });
    QTest::newRow("cone") << std::function<Mesh()>([] { return MeshBuilder::cone(); });
}

void TestMeshBuilder::seamVerticesAreDuplicated()
{
    // Every triangle of the curved side spans a small range of u: one that jumped from near 1
    // back to 0 would squeeze the whole picture into a strip at the seam.
    QFETCH(std::function<Mesh()>, make);
    const Mesh mesh = make();
    // A seam vertex has u exactly 1 on the curved side. Vertices whose normal has |y| ≥ 0.99 are
    // taken as caps or poles and left out.
    int seamVertices = 0;
    for (const Vertex &v : mesh.vertices)
        if (v.uv.x() == 1.f && qAbs(v.normal.y()) < 0.99f) {
            ++seamVertices;
            // The twin must have the same v and the same position within 1e-5 but carry u = 0. The
            // seam is therefore split into two vertices rather than shared.
            const auto twin =
                std::find_if(mesh.vertices.begin(), mesh.vertices.end(), [&](auto &w) {
                    return w.uv.x() == 0.f && w.uv.y() == v.uv.y() &&
                           (w.position - v.position).length() < 1e-5f;
                });
            QVERIFY2(twin != mesh.vertices.end(), "each u = 1 vertex has its u = 0 twin");
        }
    // At least two seam vertices show that the side is wrapped by a seam at all.
    QVERIFY(seamVertices >= 2);
    // A triangle counts as side only when all three corners are side vertices. Its u range must
    // stay under 0.1, which a triangle joining u ≈ 1 to u = 0 would exceed.
    for (qsizetype i = 0; i < mesh.indices.size(); i += 3) {
        float low = 1, high = 0;
        bool side = true;
        for (int k = 0; k < 3; ++k) {
            const Vertex &v = mesh.vertices[mesh.indices[i + k]];
            side = side && qAbs(v.normal.y()) < 0.99f;
            low = std::min(low, v.uv.x());
            high = std::max(high, v.uv.x());
        }
        if (side)
            QVERIFY2(high - low < 0.1f, "a side triangle spans a slice of the picture");
    }
}

void TestMeshBuilder::coneHasItsSubdivisions()
{
    // With these arguments, the checks below expect 16 distinct rim directions and 13 distinct cap
    // radii.
    const Mesh mesh = MeshBuilder::cone(16, 12);
    // Distinct directions around the axis on the base rim, and rings on the base cap.
    QSet<int> angles;
    QSet<int> capRadii;
    for (const Vertex &v : mesh.vertices) {
        const QVector2D flat(v.position.x(), v.position.z());
        // Vertices whose normal is exactly (0, 1, 0) are taken as the base cap. Their distances
        // from the axis, rounded to thousandths, count the rings.
        if (v.normal == QVector3D(0, 1, 0)) {
            capRadii.insert(qRound(flat.length() * 1000));
        } else if (flat.length() > 0.49f) {
            angles.insert(qRound(std::atan2(flat.y(), flat.x()) * 1000) % 6283);
        }
    }
    QCOMPARE(angles.size(), 16);
    QCOMPARE(capRadii.size(), 13); // the centre and twelve rings
}

void TestMeshBuilder::textHasFrontBackAndShaft()
{
    // The text mesh must have exactly three non-empty parts in three different slots. The first
    // vertex of each part shows its facing: front −Z, back +Z, and the shaft with no Z in its
    // normal.
    const Mesh mesh = PlayerScene::textMesh(QStringLiteral("ABC"));
    QCOMPARE(mesh.parts.size(), 3);
    QSet<int> seen;
    for (const MeshPart &part : mesh.parts) {
        QVERIFY(part.indexCount > 0);
        seen.insert(part.slot);
        const QVector3D normal = mesh.vertices[mesh.indices[part.firstIndex]].normal;
        if (part.slot == MeshBuilder::TextFront)
            QCOMPARE(normal, QVector3D(0, 0, -1));
        else if (part.slot == MeshBuilder::TextBack)
            QCOMPARE(normal, QVector3D(0, 0, 1));
        else
            QCOMPARE(normal.z(), 0.f);
    }
    QCOMPARE(seen.size(), 3);
}

void TestMeshBuilder::triangulationCoversTheOutline_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ABC") << QStringLiteral("ABC");
    QTest::newRow("holes") << QStringLiteral("B8%@");
    QTest::newRow("nested") << QStringLiteral("\u00ae\u00a9"); // rings within rings
    QTest::newRow("lowercase") << QStringLiteral("gaze");
}

// Turns a 96-pixel DejaVu Sans string into polygons and scales them into the unit square centred
// on the origin. It then compares the triangulator's coverage with the odd-even fill of the same
// contours.
void TestMeshBuilder::triangulationCoversTheOutline()
{
    QFETCH(QString, text);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(96);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    QTransform toUnit;
    // QTransform applies later calls to points first, so the centre moves to the origin before
    // width and height are scaled to 1.
    toUnit.scale(1 / bounds.width(), 1 / bounds.height());
    toUnit.translate(-bounds.center().x(), -bounds.center().y());
    QList<QPolygonF> contours = path.toSubpathPolygons();
    for (QPolygonF &contour : contours)
        contour = toUnit.map(contour);
    const QVector<QPointF> triangles = Triangulator::triangulate(contours);
    QVERIFY(!triangles.isEmpty());
    QCOMPARE(triangles.size() % 3, 0);

    QPainterPath outline;
    // Odd-even fill leaves counters such as those in B and 8 empty, and nested rings alternate
    // filled and empty; the triangles must reproduce this.
    outline.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &contour : contours)
        outline.addPolygon(contour);
    const QImage expected = fillMask([&](QPainter &p) { p.drawPath(outline); });
    const QImage actual = fillMask([&](QPainter &p) {
        for (qsizetype i = 0; i < triangles.size(); i += 3) {
            const QPointF corners[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
            p.drawPolygon(corners, 3);
        }
    });
    // filled counts the expected white pixels, and differing counts pixels where the masks
    // disagree in either direction.
    int filled = 0, differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const bool e = expected.pixel(x, y) != qRgb(0, 0, 0);
            const bool a = actual.pixel(x, y) != qRgb(0, 0, 0);
            filled += e;
            differing += e != a;
        }
    // More than 1000 filled pixels rules out an outline that shrank to almost nothing. Fewer than
    // 2% of those pixels may differ, which leaves room only for edge pixels.
    QVERIFY(filled > 1000);
    // Only the rasteriser's edge pixels may differ.
    QVERIFY2(differing < filled / 50,
             qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(filled)));
}

void TestMeshBuilder::rayHitsNearestSurface()
{
    const Mesh cube = MeshBuilder::cube();
    // The cube spans −0.5 to 0.5, so a ray from z = −3 along +Z meets its near face after 2.5, and
    // a ray from z = 3 along −Z does the same. A ray at x = 0.7 passes beside the cube, and a ray
    // pointing away never reaches it; both return −1.
    QCOMPARE(cube.intersect({0.1f, 0.2f, -3}, {0, 0, 1}), 2.5f);
    QCOMPARE(cube.intersect({0.1f, 0.2f, 3}, {0, 0, -1}), 2.5f);
    QCOMPARE(cube.intersect({0.7f, 0, -3}, {0, 0, 1}), -1.f);
    QCOMPARE(cube.intersect({0, 0, -3}, {0, 0, -1}), -1.f);
    const Mesh sphere = MeshBuilder::sphere();
    // The tessellated sphere lies within 0.01 of radius 0.5 on the axis. The ray at (0.49, 0.49)
    // runs about 0.69 from the axis, so it misses.
    QVERIFY(qAbs(sphere.intersect({0, 0, -3}, {0, 0, 1}) - 2.5f) < 0.01f);
    QCOMPARE(sphere.intersect({0.49f, 0.49f, -3}, {0, 0, 1}), -1.f);
}

QTEST_MAIN(TestMeshBuilder)
#include "tst_meshbuilder.moc"

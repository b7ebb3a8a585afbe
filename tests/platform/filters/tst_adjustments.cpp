// SPDX-License-Identifier: GPL-3.0-or-later
// The picture adjustments: a value of 0 leaves the picture alone, and each does what its name says.
#include "FilterTestPictures.h"
#include "platform/filters/FilterRegistry.h"

#include <QTest>

using namespace filtertest;

class tst_Adjustments : public QObject
{
    Q_OBJECT

private:
    static QImage adjust(const QString &name, const QString &parameter, float value,
                         const QImage &input);

private slots:
    void zeroLeavesThePictureUnchanged_data();
    void zeroLeavesThePictureUnchanged();
    void missingPictureGivesEmptyOutput_data() { zeroLeavesThePictureUnchanged_data(); }
    void missingPictureGivesEmptyOutput();
    void valuesAreClamped_data();
    void valuesAreClamped();
    void brightness();
    void contrast();
    void hueTurnsPureRed_data();
    void hueTurnsPureRed();
    void hueKeepsGrey();
    void sharpenRaisesEdgeContrast();
    void sharpenLeavesFlatAreas();
    void alphaIsKept_data() { zeroLeavesThePictureUnchanged_data(); }
    void alphaIsKept();
};

QImage tst_Adjustments::adjust(const QString &name, const QString &parameter, float value,
                               const QImage &input)
{
    // An unknown name returns a null image. The caller's size or pixel checks then fail instead of
    // crashing on a null filter.
    auto filter = FilterRegistry::create(name);
    if (!filter)
        return {};
    filter->setImage(QStringLiteral("Input"), input);
    filter->setFloat(parameter, value);
    return filter->output();
}

void tst_Adjustments::zeroLeavesThePictureUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<float>("strong");
    // The Brightness row uses the Contrast filter, which carries both the Contrast and Brightness
    // floats.
    QTest::newRow("Contrast") << "Contrast"
                              << "Contrast" << 0.8f;
    QTest::newRow("Brightness") << "Contrast"
                                << "Brightness" << 0.5f;
    QTest::newRow("Hue") << "HueAdjust"
                         << "Hue" << 0.5f;
    QTest::newRow("Sharpen") << "Sharpen"
                             << "Amount" << 1.5f;
}

// This checks three things: a fresh filter with only an input must be the identity, so each
// parameter must default to 0; a strong value must move the mean by more than 2 levels; and
// setting 0 again must restore the exact input. The middle step proves the parameter really took
// effect, so the final identity shows a reset and not an ignored call.
void tst_Adjustments::zeroLeavesThePictureUnchanged()
{
    QFETCH(QString, name);
    QFETCH(QString, parameter);
    QFETCH(float, strong);
    const QImage input = firstPicture();
    auto filter = FilterRegistry::create(name);
    QVERIFY(filter);
    filter->setImage(QStringLiteral("Input"), input);
    QVERIFY(samePixels(filter->output(), input));
    filter->setFloat(parameter, strong);
    QVERIFY(meanDifference(filter->output(), input) > 2.0);
    filter->setFloat(parameter, 0);
    QVERIFY(samePixels(filter->output(), input));
}

// There must be no output before a picture arrives, even once a parameter is set. Setting a null
// QImage must bring the empty output back.
void tst_Adjustments::missingPictureGivesEmptyOutput()
{
    QFETCH(QString, name);
    QFETCH(QString, parameter);
    QFETCH(float, strong);
    auto filter = FilterRegistry::create(name);
    QVERIFY(filter);
    QVERIFY(filter->output().isNull());
    filter->setFloat(parameter, strong);
    QVERIFY(filter->output().isNull());
    filter->setImage(QStringLiteral("Input"), firstPicture());
    QVERIFY(!filter->output().isNull());
    filter->setImage(QStringLiteral("Input"), QImage());
    QVERIFY(filter->output().isNull());
}

// Each row pairs a value outside the range with the limit it must be clamped to. Sharpen's range
// is 0..2, so a negative amount counts as 0.
void tst_Adjustments::valuesAreClamped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<float>("outside");
    QTest::addColumn<float>("limit");
    QTest::newRow("Contrast high") << "Contrast"
                                   << "Contrast" << 7.0f << 1.0f;
    QTest::newRow("Contrast low") << "Contrast"
                                  << "Contrast" << -3.0f << -1.0f;
    QTest::newRow("Brightness high") << "Contrast"
                                     << "Brightness" << 2.0f << 1.0f;
    QTest::newRow("Hue low") << "HueAdjust"
                             << "Hue" << -5.0f << -1.0f;
    QTest::newRow("Amount high") << "Sharpen"
                                 << "Amount" << 9.0f << 2.0f;
    QTest::newRow("Amount negative") << "Sharpen"
                                     << "Amount" << -1.0f << 0.0f;
}

void tst_Adjustments::valuesAreClamped()
{
    QFETCH(QString, name);
    QFETCH(QString, parameter);
    QFETCH(float, outside);
    QFETCH(float, limit);
    const QImage input = firstPicture();
    // Both results are converted to ARGB32, so the comparison ignores which format the filter
    // returns.
    QCOMPARE(adjust(name, parameter, outside, input).convertToFormat(QImage::Format_ARGB32),
             adjust(name, parameter, limit, input).convertToFormat(QImage::Format_ARGB32));
}

void tst_Adjustments::brightness()
{
    const QImage input = firstPicture();
    const double mean = meanLuminance(input);
    const double up = meanLuminance(adjust("Contrast", "Brightness", 0.3f, input));
    const double down = meanLuminance(adjust("Contrast", "Brightness", -0.3f, input));
    // A brightness of ±0.3 must move mean luminance by more than 30 of the 255 levels. The message
    // prints the measured mean if the check fails.
    QVERIFY2(up > mean + 30, qPrintable(QString::number(up)));
    QVERIFY2(down < mean - 30, qPrintable(QString::number(down)));
    // Full brightness must push the picture to near white (mean above 250), and -1 to near black
    // (below 5).
    QVERIFY(meanLuminance(adjust("Contrast", "brightness", 1, input)) > 250);
    QVERIFY(meanLuminance(adjust("Contrast", "Brightness", -1, input)) < 5);
}

void tst_Adjustments::contrast()
{
    const QImage input = firstPicture();
    const double spread = luminanceSpread(input);
    // Positive contrast must widen the luminance spread by more than 20%, and -0.5 must narrow it
    // to under 60%. At -1 the picture must be almost flat, with a spread below one level.
    QVERIFY(luminanceSpread(adjust("Contrast", "Contrast", 0.2f, input)) > spread * 1.2);
    QVERIFY(luminanceSpread(adjust("Contrast", "Contrast", -0.5f, input)) < spread * 0.6);
    QVERIFY(luminanceSpread(adjust("Contrast", "Contrast", -1, input)) < 1.0);
}

void tst_Adjustments::hueTurnsPureRed_data()
{
    QTest::addColumn<float>("hue");
    // This value is an index into the red, green and blue array built in the test.
    QTest::addColumn<int>("dominant"); // 0 red, 1 green, 2 blue
    // Red moving to green at +2/3 and to blue at -2/3 fits a scale on which 1 is half a turn: 2/3
    // × 180° = 120°. A small 0.05 must leave red dominant.
    QTest::newRow("two thirds forward") << 2.0f / 3 << 1;
    QTest::newRow("two thirds back") << -2.0f / 3 << 2;
    QTest::newRow("a little") << 0.05f << 0;
}

void tst_Adjustments::hueTurnsPureRed()
{
    QFETCH(float, hue);
    QFETCH(int, dominant);
    const QImage red = uniform(8, 6, qRgb(255, 0, 0));
    const QRgb c = adjust("HueAdjust", "Hue", hue, red).pixel(3, 3);
    const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
    for (int i = 0; i < 3; ++i) {
        // The expected channel must beat each of the other two by more than 40 levels. The message
        // prints all three channels.
        if (i != dominant)
            QVERIFY2(
                channels[dominant] > channels[i] + 40,
                qPrintable(QStringLiteral("%1 %2 %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c))));
    }
    // Opaque input must stay fully opaque after the hue turn.
    QCOMPARE(qAlpha(c), 255);
}

void tst_Adjustments::hueKeepsGrey()
{
    const QImage grey = uniform(8, 6, qRgb(128, 128, 128));
    const QRgb c = adjust("HueAdjust", "Hue", 0.7f, grey).pixel(2, 2);
    // Grey has no hue to turn, so each channel may move only by up to 2 levels of rounding.
    QVERIFY(std::abs(qRed(c) - 128) <= 2 && std::abs(qGreen(c) - 128) <= 2 &&
            std::abs(qBlue(c) - 128) <= 2);
}

// This returns the largest grey-level jump between horizontally neighbouring pixels on row 10. The
// picture must be at least 11 rows high.
static int edgeStep(const QImage &image)
{
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int x = 1; x < a.width(); ++x)
        worst = std::max(worst, std::abs(qGray(a.pixel(x, 10)) - qGray(a.pixel(x - 1, 10))));
    return worst;
}

void tst_Adjustments::sharpenRaisesEdgeContrast()
{
    // A soft edge from dark to light grey.
    QImage edge(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The ramp is flat at 80 up to x = 28, then rises 12 per pixel until it reaches 176 at
            // x = 36. Before sharpening, edgeStep is therefore 12.
            const int v = std::clamp(80 + (x - 28) * 12, 80, 176);
            edge.setPixel(x, y, qRgb(v, v, v));
        }
    const int before = edgeStep(edge);
    const QImage sharp = adjust("Sharpen", "Amount", 1.0f, edge);
    // Sharpening must make the steepest step larger than 12. The message shows the value before
    // and after.
    QVERIFY2(edgeStep(sharp) > before,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(edgeStep(sharp))));
    // The maximum amount of 2 must sharpen more than 1, and sharpening must also widen the overall
    // luminance spread.
    QVERIFY(edgeStep(adjust("Sharpen", "Amount", 2.0f, edge)) > edgeStep(sharp));
    QVERIFY(luminanceSpread(sharp) > luminanceSpread(edge));
}

void tst_Adjustments::sharpenLeavesFlatAreas()
{
    const QImage flat = uniform(16, 12, qRgb(90, 140, 30));
    // A flat picture has no detail to boost, so even the maximum amount must leave every pixel
    // exactly as it was.
    QVERIFY(samePixels(adjust("Sharpen", "Amount", 2.0f, flat), flat));
}

void tst_Adjustments::alphaIsKept()
{
    QFETCH(QString, name);
    QFETCH(QString, parameter);
    QFETCH(float, strong);
    // Red 200, green 60, blue 30 and alpha 120 are stored unpremultiplied. Every filter, at its
    // strong value, must keep alpha at exactly 120.
    const QImage translucent = uniform(16, 12, qRgba(200, 60, 30, 120));
    const QImage out =
        adjust(name, parameter, strong, translucent).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(out.size(), translucent.size());
    QCOMPARE(qAlpha(out.pixel(5, 5)), 120);
}

QTEST_GUILESS_MAIN(tst_Adjustments)
#include "tst_adjustments.moc"

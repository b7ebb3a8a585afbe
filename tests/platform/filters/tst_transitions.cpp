// SPDX-License-Identifier: GPL-3.0-or-later
// Properties every transition must have, checked over a table of all of them.
#include "FilterTestPictures.h"
#include "platform/filters/FilterRegistry.h"

#include <QTest>

#include <limits>

using namespace filtertest;

class tst_Transitions : public QObject
{
    Q_OBJECT

private:
    static void allTransitions();
    std::unique_ptr<Filter> makeFilter(const QImage &input, const QImage &target);
    static QImage at(Filter &filter, float progress);

private slots:
    void exactAtTheEnds_data() { allTransitions(); }
    void exactAtTheEnds();
    void somethingHappensInBetween_data() { allTransitions(); }
    void somethingHappensInBetween();
    void smoothBetweenNeighbouringSteps_data() { allTransitions(); }
    void smoothBetweenNeighbouringSteps();
    void deterministic_data() { allTransitions(); }
    void deterministic();
    void targetOfAnotherSizeIsResampled_data() { allTransitions(); }
    void targetOfAnotherSizeIsResampled();
    void missingPicturesGiveEmptyOutput_data() { allTransitions(); }
    void missingPicturesGiveEmptyOutput();
    void progressIsClamped_data() { allTransitions(); }
    void progressIsClamped();
    void newPicturesReplaceTheOldOnes_data() { allTransitions(); }
    void newPicturesReplaceTheOldOnes();
    void heldOutputIsNotOverwritten_data() { allTransitions(); }
    void heldOutputIsNotOverwritten();
    void otherPictureFormatsAndTinySizes_data() { allTransitions(); }
    void otherPictureFormatsAndTinySizes();
};

// This serves as the data function for every test slot. It fails the data stage if the Transition
// category does not hold exactly 23 names, and gives each transition one row named after itself.
void tst_Transitions::allTransitions()
{
    QTest::addColumn<QString>("name");
    const QStringList names = FilterRegistry::names(QStringLiteral("Transition"));
    QCOMPARE(names.size(), 23);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// QFETCH reads the current row's name, so this only works inside a data-driven test. An unknown
// name gives nullptr, which callers check with QVERIFY.
std::unique_ptr<Filter> tst_Transitions::makeFilter(const QImage &input, const QImage &target)
{
    QFETCH(QString, name);
    auto filter = FilterRegistry::create(name);
    if (!filter)
        return nullptr;
    filter->setImage(QStringLiteral("Input"), input);
    filter->setImage(QStringLiteral("Target"), target);
    return filter;
}

// This sets Progress, a percentage, and renders at once. Whether the returned image shares storage
// with the filter is covered by heldOutputIsNotOverwritten.
QImage tst_Transitions::at(Filter &filter, float progress)
{
    filter.setFloat(QStringLiteral("Progress"), progress);
    return filter.output();
}

void tst_Transitions::exactAtTheEnds()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    // Progress 0 must give exactly the input and 100 exactly the target, not merely something
    // close.
    QVERIFY(samePixels(at(*filter, 0), input));
    QVERIFY(samePixels(at(*filter, 100), target));
    // Back to the start after frames in between: no state may leak into the ends.
    at(*filter, 63);
    QVERIFY(samePixels(at(*filter, 0), input));
    // The same with a transparent first picture.
    const QImage translucent = uniform(64, 48, qRgba(200, 100, 50, 90));
    filter->setImage(QStringLiteral("Input"), translucent);
    QVERIFY(samePixels(at(*filter, 0), translucent));
    QVERIFY(samePixels(at(*filter, 100), target));
}

void tst_Transitions::somethingHappensInBetween()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    // span is the mean difference between the two pictures. The thresholds below are fractions of
    // it, so they scale with how far apart the pictures are.
    const double span = meanDifference(input, target);
    const QImage half = at(*filter, 50);
    QCOMPARE(half.size(), input.size());
    // At 50% the frame must be more than a tenth of the way from each end, so a transition that
    // switches abruptly at the end or jumps early fails.
    QVERIFY2(meanDifference(half, input) > 0.1 * span,
             "the middle frame is still the first picture");
    QVERIFY2(meanDifference(half, target) > 0.1 * span,
             "the middle frame is already the second picture");
    // The frames move steadily from the first picture towards the second.
    QVERIFY(meanDifference(at(*filter, 10), target) > meanDifference(at(*filter, 90), target));
    QVERIFY(meanDifference(at(*filter, 90), input) > meanDifference(at(*filter, 10), input));
}

void tst_Transitions::smoothBetweenNeighbouringSteps()
{
    QFETCH(QString, name);
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    const double span = meanDifference(input, target);
    // A step of 1 % may change the picture by a fraction of the whole way, never by a jump.
    const double limit = 0.3 * span;
    QImage previous = at(*filter, 0).copy();
    double worst = 0, total = 0;
    int worstStep = 0;
    for (int step = 1; step <= 100; ++step) {
        // copy() takes a deep copy, so previous stays valid whether or not the next render reuses
        // the same storage.
        const QImage frame = at(*filter, float(step)).copy();
        const double d = meanDifference(previous, frame);
        total += d;
        if (d > worst) {
            worst = d;
            worstStep = step;
        }
        previous = frame;
    }
    // The message names the transition, the worst step and both numbers.
    QVERIFY2(worst <= limit, qPrintable(QStringLiteral("%1: step to %2 % changes %3 (limit %4)")
                                            .arg(name)
                                            .arg(worstStep)
                                            .arg(worst)
                                            .arg(limit)));
    // Fractional progress lies between its integer neighbours.
    const double a = meanDifference(at(*filter, 40), at(*filter, 40.5f));
    const double b = meanDifference(at(*filter, 40), at(*filter, 41));
    QVERIFY(a <= b + 0.05 * span);
    Q_UNUSED(total)
}

void tst_Transitions::deterministic()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto first = makeFilter(input, target);
    auto second = makeFilter(input, target);
    QVERIFY(first && second);
    // Two independent filters must agree at each progress. Rendering 99 on the first in between
    // must not change what it gives when asked for the same progress again.
    for (const float progress : {12.5f, 37.0f, 50.0f, 81.0f}) {
        const QImage a = at(*first, progress).copy();
        QCOMPARE(at(*second, progress), a);
        at(*first, 99);
        QCOMPARE(at(*first, progress), a);
    }
}

void tst_Transitions::targetOfAnotherSizeIsResampled()
{
    const QImage input = firstPicture(64, 48);
    // The target is both wider and flatter than the 64×48 input. Every frame, including progress 0
    // and 100, must come out at the input's size.
    const QImage target = secondPicture(100, 30);
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    for (const float progress : {0.0f, 30.0f, 70.0f, 100.0f}) {
        const QImage frame = at(*filter, progress);
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), input.size());
    }
    // At 100 the output must match a smooth, aspect-ignoring scale of the target to within one
    // level on average.
    const QImage resampled =
        target.scaled(input.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(meanDifference(at(*filter, 100), resampled) < 1.0);
    // A smaller first picture: the output follows it.
    const QImage small = firstPicture(20, 10);
    filter->setImage(QStringLiteral("Input"), small);
    // Replacing the input with a 20×10 picture changes the output size to match, even though the
    // target stays larger.
    QCOMPARE(at(*filter, 50).size(), small.size());
    QCOMPARE(at(*filter, 100).size(), small.size());
}

void tst_Transitions::missingPicturesGiveEmptyOutput()
{
    QFETCH(QString, name);
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = FilterRegistry::create(name);
    QVERIFY(filter);
    for (const float progress : {0.0f, 50.0f, 100.0f}) {
        // With no pictures at all, every progress gives a null image.
        QVERIFY(at(*filter, progress).isNull());
    }
    filter->setImage(QStringLiteral("Input"), input);
    QVERIFY(at(*filter, 50).isNull());
    // Even at progress 0 the input alone is not enough: both Input and Target must be present.
    QVERIFY(at(*filter, 0).isNull());
    filter->setImage(QStringLiteral("Target"), target);
    QVERIFY(!at(*filter, 50).isNull());
    // Clearing either picture with a null QImage makes the output null again.
    filter->setImage(QStringLiteral("Input"), QImage());
    QVERIFY(at(*filter, 50).isNull());
    QVERIFY(at(*filter, 100).isNull());
    filter->setImage(QStringLiteral("Input"), input);
    filter->setImage(QStringLiteral("Target"), QImage());
    QVERIFY(at(*filter, 50).isNull());
    // Unknown parameter names change nothing.
    filter->setImage(QStringLiteral("Target"), target);
    const QImage before = at(*filter, 50).copy();
    // Setting an image under a name that is not a parameter, such as "Output", or a float under
    // the image parameter's name, must be ignored and leave the frame at 50 unchanged.
    filter->setImage(QStringLiteral("Output"), QImage());
    filter->setImage(QStringLiteral("NoSuchPicture"), QImage());
    filter->setFloat(QStringLiteral("NoSuchValue"), 70);
    filter->setFloat(QStringLiteral("Input"), 70);
    QCOMPARE(filter->output(), before);
}

void tst_Transitions::progressIsClamped()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    // Values below 0, including -infinity, must act as 0. Values above 100, including +infinity,
    // must act as 100.
    QVERIFY(samePixels(at(*filter, -25), input));
    QVERIFY(samePixels(at(*filter, -std::numeric_limits<float>::infinity()), input));
    QVERIFY(samePixels(at(*filter, 250), target));
    QVERIFY(samePixels(at(*filter, std::numeric_limits<float>::infinity()), target));
    // A value that is not a number is ignored; the name matches without regard to case.
    const QImage middle = at(*filter, 50).copy();
    // NaN keeps the last valid progress, 50, so the output must equal the middle frame.
    filter->setFloat(QStringLiteral("Progress"), std::numeric_limits<float>::quiet_NaN());
    QCOMPARE(filter->output(), middle);
    filter->setFloat(QStringLiteral("progress"), 0);
    QVERIFY(samePixels(filter->output(), input));
}

void tst_Transitions::newPicturesReplaceTheOldOnes()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    const QImage before = at(*filter, 50).copy();
    // Setting the same pictures again, as a player does every frame, changes nothing.
    filter->setImage(QStringLiteral("Input"), input);
    filter->setImage(QStringLiteral("target"), target);
    QCOMPARE(filter->output(), before);
    // A new first picture is used at once.
    const QImage other = uniform(64, 48, qRgb(0, 0, 0));
    filter->setImage(QStringLiteral("INPUT"), other);
    // A new input is used at once, without any progress change, and at 0 the output must equal it
    // exactly.
    QVERIFY(filter->output() != before);
    QVERIFY(samePixels(at(*filter, 0), other));
    // The same QImage object, changed in place, counts as a new picture too.
    QImage changing = secondPicture();
    filter->setImage(QStringLiteral("Target"), changing);
    const QImage withSecond = at(*filter, 50).copy();
    // changing is filled white after it was set, then set again. Both the 50% frame and the 100%
    // end must reflect the new content.
    changing.fill(qRgb(255, 255, 255));
    filter->setImage(QStringLiteral("Target"), changing);
    QVERIFY(at(*filter, 50) != withSecond);
    QVERIFY(samePixels(at(*filter, 100), changing));
}

void tst_Transitions::heldOutputIsNotOverwritten()
{
    const QImage input = firstPicture(), target = secondPicture();
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    // held is kept without copy(). After two later renders it must still equal its deep copy, so
    // rendering must not write into storage already handed out.
    const QImage held = at(*filter, 30);
    const QImage copy = held.copy();
    const QImage held2 = at(*filter, 60);
    const QImage copy2 = held2.copy();
    at(*filter, 45);
    at(*filter, 75);
    QCOMPARE(held, copy);
    QCOMPARE(held2, copy2);
}

void tst_Transitions::otherPictureFormatsAndTinySizes()
{
    // Indexed8 input and Grayscale8 target must still give exact ends once compared in ARGB32.
    const QImage input = firstPicture().convertToFormat(QImage::Format_Indexed8);
    const QImage target = secondPicture().convertToFormat(QImage::Format_Grayscale8);
    auto filter = makeFilter(input, target);
    QVERIFY(filter);
    QVERIFY(samePixels(at(*filter, 0), input));
    QVERIFY(samePixels(at(*filter, 100), target));
    QCOMPARE(at(*filter, 50).size(), input.size());
    // The target stays 64×48, so each of these tiny inputs also forces the target to be resampled
    // down to it. Frames strictly between the ends must keep the tiny size.
    for (const QSize size : {QSize(1, 1), QSize(1, 7), QSize(9, 1), QSize(3, 2)}) {
        filter->setImage(QStringLiteral("Input"), firstPicture(size.width(), size.height()));
        for (const float progress : {1.0f, 33.0f, 50.0f, 99.0f})
            QCOMPARE(at(*filter, progress).size(), size);
    }
}

QTEST_GUILESS_MAIN(tst_Transitions)
#include "tst_transitions.moc"

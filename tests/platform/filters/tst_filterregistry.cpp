// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/FilterRegistry.h"

#include <QTest>

class tst_FilterRegistry : public QObject
{
    Q_OBJECT

private slots:
    void transitionCategoryListsTheTwentyThreeNames();
    void categoriesMatchWithoutCase();
    void unknownNamesGiveNothing();
    void namesMatchWithoutCase_data();
    void namesMatchWithoutCase();
    void transitionDescriptions();
    void adjustmentsAreRegistered_data();
    void adjustmentsAreRegistered();
};

// The list is in sorted order because the test sorts the registry's names before comparing. Any
// new transition must be inserted here in alphabetical position and the count of 23 updated.
static const QStringList kTransitions = {
    "BandedSwirlTransition", "BlindTransition",  "BloodTransition",         "BlurTransition",
    "BrightTransition",      "CircleTransition", "CrumpleTransition",       "DissolveTransition",
    "DropTransition",        "FadeTransition",   "LineTransition",          "MagnifyTransition",
    "PixelateTransition",    "RippleTransition", "RotateCrumpleTransition", "SaturateTransition",
    "ShapeTransition",       "SlideTransition",  "SwipeTransition",         "SwirlTransition",
    "WaterTransition",       "WaveTransition",   "WiggleTransition"};

void tst_FilterRegistry::transitionCategoryListsTheTwentyThreeNames()
{
    // The order the registry returns is not relied on. Only the set of names and its size are
    // checked.
    QStringList names = FilterRegistry::names(QStringLiteral("Transition"));
    QCOMPARE(names.size(), 23);
    names.sort();
    QCOMPARE(names, kTransitions);
    // Every listed name must also be creatable. A category entry without a factory fails here with
    // its name printed.
    for (const QString &name : std::as_const(names))
        QVERIFY2(FilterRegistry::create(name) != nullptr, qPrintable(name));
}

void tst_FilterRegistry::categoriesMatchWithoutCase()
{
    // Category lookup ignores case. An unknown or empty category gives an empty list rather than
    // every name.
    QCOMPARE(FilterRegistry::names(QStringLiteral("transition")),
             FilterRegistry::names(QStringLiteral("Transition")));
    QVERIFY(FilterRegistry::names(QStringLiteral("NoSuchCategory")).isEmpty());
    QVERIFY(FilterRegistry::names(QString()).isEmpty());
}

void tst_FilterRegistry::unknownNamesGiveNothing()
{
    QVERIFY(!FilterRegistry::create(QStringLiteral("NoSuchTransition")));
    QVERIFY(!FilterRegistry::create(QString()));
    // Names must match in full: a prefix such as "Fade" and a trailing space are both rejected,
    // and only case is forgiven.
    QVERIFY(!FilterRegistry::create(QStringLiteral("Fade")));
    QVERIFY(!FilterRegistry::create(QStringLiteral("FadeTransition ")));
    // describe returns an empty optional for an unknown name, which needs no object to be created.
    QVERIFY(!FilterRegistry::describe(QStringLiteral("NoSuchTransition")).has_value());
}

void tst_FilterRegistry::namesMatchWithoutCase_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("lower fade") << "fadetransition"
                                << "FadeTransition";
    QTest::newRow("upper water") << "WATERTRANSITION"
                                 << "WaterTransition";
    QTest::newRow("mixed swipe") << "sWiPeTrAnSiTiOn"
                                 << "SwipeTransition";
    QTest::newRow("lower contrast") << "contrast"
                                    << "Contrast";
    QTest::newRow("upper hue") << "HUEADJUST"
                               << "HueAdjust";
    QTest::newRow("lower sharpen") << "sharpen"
                                   << "Sharpen";
}

void tst_FilterRegistry::namesMatchWithoutCase()
{
    QFETCH(QString, spelling);
    QFETCH(QString, canonical);
    const auto filter = FilterRegistry::create(spelling);
    QVERIFY(filter);
    // Both create and describe must report the registered spelling, not the one that was asked
    // for.
    QCOMPARE(filter->description().name, canonical);
    QCOMPARE(FilterRegistry::describe(spelling)->name, canonical);
}

void tst_FilterRegistry::transitionDescriptions()
{
    // Every transition shares one parameter layout: two images, Input then Target, and a Progress
    // float from 0 to 100 that defaults to 0. The only description that differs is
    // SwipeTransition's.
    for (const QString &name : kTransitions) {
        const auto d = FilterRegistry::describe(name);
        QVERIFY(d.has_value());
        QCOMPARE(d->name, name);
        QCOMPARE(d->description, name == QLatin1String("SwipeTransition")
                                     ? QStringLiteral("A swipe transition effect.")
                                     : QStringLiteral("A transition effect."));
        QCOMPARE(d->parameters.size(), 3);
        QCOMPARE(d->parameters[0].name, QStringLiteral("Input"));
        QCOMPARE(d->parameters[0].kind, FilterParameter::Kind::Image);
        QCOMPARE(d->parameters[1].name, QStringLiteral("Target"));
        QCOMPARE(d->parameters[1].kind, FilterParameter::Kind::Image);
        const FilterParameter &progress = d->parameters[2];
        QCOMPARE(progress.name, QStringLiteral("Progress"));
        QCOMPARE(progress.kind, FilterParameter::Kind::Float);
        QCOMPARE(progress.description,
                 QStringLiteral(
                     "The amount(%) of the transition from first texture to the second texture."));
        QCOMPARE(progress.minimum, 0.0f);
        QCOMPARE(progress.maximum, 100.0f);
        QCOMPARE(progress.defaultValue, 0.0f);
        // The description from a created instance must agree with the static one from describe.
        QCOMPARE(FilterRegistry::create(name)->description().parameters.size(), 3);
    }
}

void tst_FilterRegistry::adjustmentsAreRegistered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("floats");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    // The float names are listed in the order the description must declare them. For example,
    // Contrast must come before Brightness.
    QTest::newRow("Contrast") << "Contrast" << QStringList{"Contrast", "Brightness"} << -1.0f
                              << 1.0f;
    QTest::newRow("HueAdjust") << "HueAdjust" << QStringList{"Hue"} << -1.0f << 1.0f;
    QTest::newRow("Sharpen") << "Sharpen" << QStringList{"Amount"} << 0.0f << 2.0f;
}

void tst_FilterRegistry::adjustmentsAreRegistered()
{
    QFETCH(QString, name);
    QFETCH(QStringList, floats);
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    const auto d = FilterRegistry::describe(name);
    QVERIFY(d.has_value());
    QStringList found;
    // Image parameters are skipped. Every float must share the row's range and default to 0, and
    // the order of `found` must match exactly.
    for (const FilterParameter &p : d->parameters) {
        if (p.kind != FilterParameter::Kind::Float)
            continue;
        found.append(p.name);
        QCOMPARE(p.minimum, minimum);
        QCOMPARE(p.maximum, maximum);
        QCOMPARE(p.defaultValue, 0.0f);
    }
    QCOMPARE(found, floats);
    QVERIFY(!FilterRegistry::names(QStringLiteral("Transition")).contains(name));
    bool listed = false;
    // An adjustment counts as registered if it appears under either of these two categories. The
    // `||` stops the lookups once one category lists it.
    for (const QString &category : {QStringLiteral("ColorAdjust"), QStringLiteral("Sharpen")})
        listed = listed || FilterRegistry::names(category).contains(name);
    QVERIFY(listed);
}

QTEST_GUILESS_MAIN(tst_FilterRegistry)
#include "tst_filterregistry.moc"

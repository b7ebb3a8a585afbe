// SPDX-License-Identifier: GPL-3.0-or-later
// The figures shown while a stream travels: the rate is the average since the start, the time
// left what the rest takes at that rate, and neither is guessed from too little.
#include "sharing/TransferFigures.h"

#include <QTest>

class TestTransferFigures : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
};

void TestTransferFigures::figures_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("secondsLeft");
    const qint64 mb = 1024 * 1024;
    QTest::newRow("half way at 2 MB/s")
        << 10 * mb << 20 * mb << qint64(5000) << 2.0 * mb << qint64(5);
    QTest::newRow("a part second rounds up")
        << 3 * mb << 4 * mb << qint64(1000) << 3.0 * mb << qint64(1);
    QTest::newRow("done") << 4 * mb << 4 * mb << qint64(2000) << 2.0 * mb << qint64(0);
    QTest::newRow("too early to tell") << mb << 4 * mb << qint64(50) << 0.0 << qint64(-1);
    QTest::newRow("nothing through yet")
        << qint64(0) << 4 * mb << qint64(3000) << 0.0 << qint64(-1);
    QTest::newRow("more than announced is cut to it")
        << 5 * mb << 4 * mb << qint64(1000) << 4.0 * mb << qint64(0);
}

void TestTransferFigures::figures()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(double, rate);
    QFETCH(qint64, secondsLeft);
    const TransferFigures figures = TransferFigures::at(done, total, elapsedMs);
    QCOMPARE(figures.bytesPerSecond, rate);
    QCOMPARE(figures.secondsLeft, secondsLeft);
    QVERIFY(figures.done <= figures.total);
}

QTEST_GUILESS_MAIN(TestTransferFigures)
#include "tst_transferfigures.moc"

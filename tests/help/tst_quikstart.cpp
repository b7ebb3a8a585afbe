// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/QuikStart.h"

#include <QTest>

#include <memory>

namespace {

struct Range
{
    int first;
    int last;
};

// Where each page lies in the quick-start text.
const Range kPageRanges[] = {{0, 8}, {9, 22}, {23, 29}, {30, 39}, {40, 44}};

} // namespace

class TestQuikStart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and every data row, so each test starts from a
    // freshly built window; cleanup destroys it afterwards, so no page state carries over between
    // tests.
    void init() { m_window = std::make_unique<TQuikStart1>(); }
    void cleanup() { m_window.reset(); }

    void textHasFivePagesOnTheirLines();
    void readingSizeSurvivesApplicationStyle();
    void nextWrapsAfterLastPage();
    void backStopsAtFirstPage_data();
    void backStopsAtFirstPage();
    void everyShowingStartsAtFirstPage();
    void closeHides();

private:
    QString expectedPage(int page) const;

    std::unique_ptr<TQuikStart1> m_window;
};

// Takes a page number from 1 to 5 and returns that page's lines from Memo2 joined back with
// newlines. For page 2 this is lines.mid(9, 22 - 9 + 1), which is 14 lines. Pages 1 to 4 therefore
// keep their trailing empty line. Memo1 is expected to show exactly this text.
QString TestQuikStart::expectedPage(int page) const
{
    const QStringList lines = m_window->Memo2->toPlainText().split(QLatin1Char('\n'));
    const Range r = kPageRanges[page - 1];
    return lines.mid(r.first, r.last - r.first + 1).join(QLatin1Char('\n'));
}

void TestQuikStart::textHasFivePagesOnTheirLines()
{
    const QStringList lines = m_window->Memo2->toPlainText().split(QLatin1Char('\n'));
    // 45 lines is the last range's end, 44, plus one, so the five ranges cover the whole text.
    // Memo2 holds the full text and stays hidden, while Memo1 shows one page at a time.
    QCOMPARE(lines.size(), 45);
    QVERIFY(m_window->Memo2->isHidden());
    for (int page = 1; page <= 5; ++page) {
        const Range r = kPageRanges[page - 1];
        QVERIFY(!lines.at(r.first).trimmed().isEmpty());
        // Pages 1 to 4 end with the empty line that separates them from the next.
        QCOMPARE(lines.at(r.last).isEmpty(), page < 5);
    }
    QCOMPARE(m_window->Memo1->font().pointSize(), 16);
}

void TestQuikStart::readingSizeSurvivesApplicationStyle()
{
    // The 9pt rule reaches every widget; ensurePolished applies it to Memo1 before its font is
    // read. The style sheet is cleared before QCOMPARE, because a failed QCOMPARE returns at once
    // and would leave the 9pt rule on later tests.
    qApp->setStyleSheet(QStringLiteral("QWidget { font-size: 9pt; }"));
    m_window->show();
    m_window->Memo1->ensurePolished();
    const int points = m_window->Memo1->font().pointSize();
    qApp->setStyleSheet(QString());
    QCOMPARE(points, 16);
}

void TestQuikStart::nextWrapsAfterLastPage()
{
    m_window->show();
    QCOMPARE(m_window->WkIndex, 1);
    QCOMPARE(m_window->Memo1->toPlainText(), expectedPage(1));
    // The last step clicks Next on page 5 and expects page 1, so paging goes round rather than
    // stopping.
    for (int expected : {2, 3, 4, 5, 1}) {
        QTest::mouseClick(m_window->NextBtn, Qt::LeftButton);
        QCOMPARE(m_window->WkIndex, expected);
        QCOMPARE(m_window->Memo1->toPlainText(), expectedPage(expected));
    }
}

// Each row gives the page to start on and the page expected after one click of Back; page 1 stays
// where it is.
void TestQuikStart::backStopsAtFirstPage_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::newRow("first page stays") << 1 << 1;
    QTest::newRow("second to first") << 2 << 1;
    QTest::newRow("last to fourth") << 5 << 4;
}

void TestQuikStart::backStopsAtFirstPage()
{
    QFETCH(int, start);
    QFETCH(int, expected);
    m_window->show();
    // Showing the window starts at page 1, so start - 1 clicks of Next reach the start page.
    for (int page = 1; page < start; ++page)
        QTest::mouseClick(m_window->NextBtn, Qt::LeftButton);
    QCOMPARE(m_window->WkIndex, start);
    QTest::mouseClick(m_window->PrevBtn, Qt::LeftButton);
    QCOMPARE(m_window->WkIndex, expected);
    QCOMPARE(m_window->Memo1->toPlainText(), expectedPage(expected));
}

void TestQuikStart::everyShowingStartsAtFirstPage()
{
    m_window->show();
    QTest::mouseClick(m_window->NextBtn, Qt::LeftButton);
    QTest::mouseClick(m_window->NextBtn, Qt::LeftButton);
    QCOMPARE(m_window->WkIndex, 3);
    m_window->hide();
    // Hiding and showing again resets the window from page 3 to page 1.
    m_window->show();
    QCOMPARE(m_window->WkIndex, 1);
    QCOMPARE(m_window->Memo1->toPlainText(), expectedPage(1));
}

void TestQuikStart::closeHides()
{
    m_window->show();
    // The test waits until the window is exposed before it clicks the button and compares the
    // buttons' x positions.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::mouseClick(m_window->CloseBtn, Qt::LeftButton);
    QVERIFY(m_window->isHidden());
    // The close button sits at the right edge of the tool bar, after Back and Next.
    QVERIFY(m_window->CloseBtn->x() > m_window->NextBtn->x());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Getting Started"));
}

QTEST_MAIN(TestQuikStart)
#include "tst_quikstart.moc"

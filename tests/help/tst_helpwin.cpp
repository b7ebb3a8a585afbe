// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "help/HelpWin.h"
#include "platform/services/SystemServices.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <stdexcept>

namespace {

// Inclusive line indices into the help window's full text.
struct Range
{
    int first;
    int last;
};

// Where each topic lies in the help text, in contents order.
const Range kTopicRanges[] = {{0, 53}, {54, 81}, {82, 120}, {121, 150}, {151, 186}, {187, 195}};

// Stands in for the application's URL opener. It records each URL before it fails or throws, so
// tests see every attempt, including refused and thrown ones.
class RecordingOpener : public UrlOpener
{
public:
    explicit RecordingOpener(bool fails = false, bool throws = false)
        : m_fails(fails), m_throws(throws)
    {
    }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (m_throws)
            throw std::runtime_error("no browser");
        // Reports a refusal when built with fails set; it returns only if it did not throw.
        return !m_fails;
    }
    // URLs in the order they were asked for.
    QList<QUrl> opened;

private:
    bool m_fails;
    bool m_throws;
};

} // namespace

// Tests the help window on its own, with a bare widget standing for the player and a tab widget
// standing for its pages.
class TestHelpWin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textHasSixSectionsOnTheirLines();
    void textWrapsAtTheWindowsWidth();
    void topicFollowsActiveTab_data();
    void topicFollowsActiveTab();
    void showWhileVisibleKeepsTopic();
    void showAfterCloseChoosesTopicAgain();
    void previousAndNextFollowList_data();
    void previousAndNextFollowList();
    void nextWorksFromListNotFromTopic();
    void doubleClickShowsEntry();
    void contentsButtonToggles();
    void clicksEnlargeTextAndWindow();
    void aboutShowsProgramAndOpensNothing();
    void aboutOpensOnlyStorePagesSetUp_data();
    void aboutOpensOnlyStorePagesSetUp();
    void otherEntryOpensNothing();
    void placedBesidePlayer();

private:
    QString expectedTopic(int topic) const;
    void selectTab(const QString &text);
    void clickEntry(const QString &text);

    // Created anew by init and destroyed by cleanup for each test function. The help window is
    // destroyed first.
    std::unique_ptr<QWidget> m_player;
    std::unique_ptr<QTabWidget> m_tabs;
    std::unique_ptr<THelpWin1> m_help;
};

// The player is moved to 100,120 before the help window is built from its position;
// placedBesidePlayer expects the help window 50 px right and 50 px below it. The first tab, View,
// is passed as the active tab, so topic 1 is the default.
void TestHelpWin::init()
{
    m_player = std::make_unique<QWidget>();
    m_player->move(100, 120);
    m_tabs = std::make_unique<QTabWidget>();
    for (const char *page : {"View", "Slide Shows", "Share", "EMail", "Options"})
        m_tabs->addTab(new QWidget, QString::fromLatin1(page));
    m_help = std::make_unique<THelpWin1>(m_player->pos());
    m_help->setActiveTab(m_tabs->tabText(m_tabs->currentIndex()));
}

// Clears the global opener before the test's local RecordingOpener has gone out of scope, so no
// later test reaches it.
void TestHelpWin::cleanup()
{
    setAppUrlOpener(nullptr);
    m_help.reset();
    m_tabs.reset();
    m_player.reset();
}

// Builds a topic's text as the help window shows it. Consecutive non-empty lines of the range are
// joined with spaces, and each empty line becomes an empty line of its own. For "A", "B", "", "C"
// the result is "A B\n\nC". Topics 1 to 5 end on their separator line, so their text ends in a
// newline.
QString TestHelpWin::expectedTopic(int topic) const
{
    const QStringList lines = m_help->Memo2->toPlainText().split(QLatin1Char('\n'));
    // Topics are numbered from 1, so topic 1 is the first range.
    const Range r = kTopicRanges[topic - 1];
    // Each paragraph flows as one line, wrapped by the window.
    QStringList shown;
    QString paragraph;
    for (const QString &line : lines.mid(r.first, r.last - r.first + 1)) {
        if (!line.isEmpty()) {
            paragraph += (paragraph.isEmpty() ? "" : " ") + line;
            continue;
        }
        if (!paragraph.isEmpty())
            shown << paragraph;
        shown << QString();
        paragraph.clear();
    }
    if (!paragraph.isEmpty())
        shown << paragraph;
    return shown.join(QLatin1Char('\n'));
}

// Makes the tab with this text current and fails if no tab has it. The help window is then told of
// the active tab, as the player would tell it.
void TestHelpWin::selectTab(const QString &text)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == text)
            m_tabs->setCurrentIndex(i);
    }
    QCOMPARE(m_tabs->tabText(m_tabs->currentIndex()), text);
    m_help->setActiveTab(m_tabs->tabText(m_tabs->currentIndex()));
}

// Needs exactly one entry with this exact text, and the list must be on screen, so callers press
// ContentBtn first. The click goes to the middle of the entry.
void TestHelpWin::clickEntry(const QString &text)
{
    const QList<QListWidgetItem *> items = m_help->ListBox1->findItems(text, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    const QRect rect = m_help->ListBox1->visualItemRect(items.first());
    QTest::mouseClick(m_help->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestHelpWin::textHasSixSectionsOnTheirLines()
{
    const QStringList lines = m_help->Memo2->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 196);
    QVERIFY(m_help->Memo2->isHidden());
    for (int topic = 1; topic <= 6; ++topic) {
        const Range r = kTopicRanges[topic - 1];
        QVERIFY2(!lines.at(r.first).trimmed().isEmpty(), qPrintable(QString::number(r.first)));
        // Sections are separated by one empty line, which closes the section before it.
        if (topic < 6)
            QVERIFY2(lines.at(r.last).isEmpty(), qPrintable(QString::number(r.last)));
        else
            QVERIFY(!lines.at(r.last).trimmed().isEmpty());
    }
    // No two empty lines follow each other, so every empty line marks a single break between
    // paragraphs.
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(!(lines.at(i).isEmpty() && lines.at(i - 1).isEmpty()),
                 qPrintable(QString::number(i)));
    QCOMPARE(lines.at(0), QStringLiteral("Welcome to Corvano Pro"));
}

// Large text from a style and a narrow window: the text wraps at the window's width, and
// nothing of it lies beyond the right edge.
void TestHelpWin::textWrapsAtTheWindowsWidth()
{
    // A style sheet setting 16pt text makes the help text wide enough to need wrapping in a 300 px
    // window.
    qApp->setStyleSheet(QStringLiteral("* { font-size: 16pt; }"));
    m_help->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    m_help->resize(300, m_help->height());
    // QTRY_VERIFY waits for the resize to take effect, and up to 320 px is accepted.
    QTRY_VERIFY(m_help->width() <= 320);
    QCOMPARE(m_help->Memo1->horizontalScrollBar()->maximum(), 0);
    const qreal room = m_help->Memo1->viewport()->width();
    // The document may exceed the viewport by at most 1 px.
    QVERIFY2(m_help->Memo1->document()->size().width() <= room + 1,
             qPrintable(QStringLiteral("%1 wide in %2")
                            .arg(m_help->Memo1->document()->size().width())
                            .arg(room)));
    // Wrapped, not cut: the paragraphs take more lines than the help text has.
    QVERIFY(m_help->Memo1->document()->documentLayout()->documentSize().height() >
            QFontMetrics(m_help->Memo1->font()).lineSpacing() * 20);
    qApp->setStyleSheet(QString());
}

// Each of the five tabs selects the topic of the same number; topic 6, About, has no tab.
void TestHelpWin::topicFollowsActiveTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("topic");
    QTest::newRow("View") << "View" << 1;
    QTest::newRow("Slide Shows") << "Slide Shows" << 2;
    QTest::newRow("Share") << "Share" << 3;
    QTest::newRow("EMail") << "EMail" << 4;
    QTest::newRow("Options") << "Options" << 5;
}

void TestHelpWin::topicFollowsActiveTab()
{
    QFETCH(QString, tab);
    QFETCH(int, topic);
    selectTab(tab);
    m_help->show();
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(topic));
    // Choosing by tab leaves the contents selection alone.
    QCOMPARE(m_help->ListBox1->currentRow(), 0);
}

// Showing a window that is already visible does not choose its topic again, even after the active
// tab has changed.
void TestHelpWin::showWhileVisibleKeepsTopic()
{
    selectTab(QStringLiteral("Share"));
    m_help->show();
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(3));
    selectTab(QStringLiteral("Options"));
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(3));
}

// After a close, showing the window again chooses the topic from the tab that is active at that
// moment.
void TestHelpWin::showAfterCloseChoosesTopicAgain()
{
    selectTab(QStringLiteral("Share"));
    m_help->show();
    QVERIFY(m_help->close());
    QVERIFY(m_help->isHidden());
    selectTab(QStringLiteral("EMail"));
    m_help->show();
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(4));
}

// Rows 0 to 5 stand for topics 1 to 6. Next on the last row and Previous on the first row leave
// both the row and the topic as they were.
void TestHelpWin::previousAndNextFollowList_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("endRow");
    QTest::addColumn<int>("topic");
    QTest::newRow("next from View") << 0 << true << 1 << 2;
    QTest::newRow("next from EMail") << 3 << true << 4 << 5;
    QTest::newRow("next on About does nothing") << 5 << true << 5 << 6;
    QTest::newRow("previous from About") << 5 << false << 4 << 5;
    QTest::newRow("previous from Slide Shows") << 1 << false << 0 << 1;
    QTest::newRow("previous on View does nothing") << 0 << false << 0 << 1;
}

void TestHelpWin::previousAndNextFollowList()
{
    QFETCH(int, startRow);
    QFETCH(bool, next);
    QFETCH(int, endRow);
    QFETCH(int, topic);
    m_help->ListBox1->setCurrentRow(startRow);
    // Puts the list row and the shown topic in agreement before the button is clicked.
    m_help->ShowTopic(startRow + 1);
    QTest::mouseClick(next ? m_help->NextBtn : m_help->PreviousBtn, Qt::LeftButton);
    QCOMPARE(m_help->ListBox1->currentRow(), endRow);
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(topic));
}

// Options shows topic 5 while the list stays on row 0, so Next goes to row 1, Slide Shows (topic
// 2), and not to topic 6.
void TestHelpWin::nextWorksFromListNotFromTopic()
{
    selectTab(QStringLiteral("Options"));
    m_help->show();
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(5));
    QTest::mouseClick(m_help->NextBtn, Qt::LeftButton);
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(2));
    QCOMPARE(m_help->ListBox1->currentItem()->text(), QStringLiteral("Slide Shows"));
}

// Row 3 of the contents is EMail, which shows topic 4.
void TestHelpWin::doubleClickShowsEntry()
{
    m_help->show();
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    const QPoint email = m_help->ListBox1->visualItemRect(m_help->ListBox1->item(3)).center();
    // A real double click: the first press selects the entry, the second opens it.
    QTest::mouseClick(m_help->ListBox1->viewport(), Qt::LeftButton, {}, email);
    QTest::mouseDClick(m_help->ListBox1->viewport(), Qt::LeftButton, {}, email);
    QCOMPARE(m_help->Memo1->toPlainText(), expectedTopic(4));
}

// The contents list starts hidden. The button's text says which state the click will switch to,
// and the shown list sits wholly left of the text.
void TestHelpWin::contentsButtonToggles()
{
    m_help->show();
    QVERIFY(!m_help->ListBox1->isVisible());
    QCOMPARE(m_help->ContentBtn->text(), QStringLiteral("Contents"));
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(m_help->ListBox1->isVisible());
    QCOMPARE(m_help->ContentBtn->text(), QStringLiteral("Contents Off"));
    QVERIFY(m_help->ListBox1->geometry().right() < m_help->Memo1->geometry().left());
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(!m_help->ListBox1->isVisible());
    QCOMPARE(m_help->ContentBtn->text(), QStringLiteral("Contents"));
}

// After three clicks on the text, the scale is 1.3, the font is 1.3 times its starting size, and
// the window is 75 px larger in each direction.
void TestHelpWin::clicksEnlargeTextAndWindow()
{
    m_help->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    const QSize before = m_help->size();
    const qreal pointSize = m_help->Memo1->font().pointSizeF();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(m_help->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(m_help->textScale(), 1.3);
    QCOMPARE(m_help->Memo1->font().pointSizeF(), pointSize * 1.3);
    QTRY_COMPARE(m_help->size(), before + QSize(75, 75));
}

// With no store pages set, About only shows the about dialog and opens no URL. The version macro
// is first checked to start with digits, a dot and digits, so the version check below has real
// content. Qt's version is the one reported while running, from qVersion().
void TestHelpWin::aboutShowsProgramAndOpensNothing()
{
    TestRoot root;
    ScriptedDialogs dialogs;
    RecordingOpener opener;
    setAppUrlOpener(&opener);
    m_help->show();
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    clickEntry(QStringLiteral("About"));
    QVERIFY(opener.opened.isEmpty());
    QCOMPARE(dialogs.abouts.size(), 1);
    const QString about = dialogs.abouts.first();
    QVERIFY2(about.startsWith(QLatin1String("About Corvano Pro\n")), qPrintable(about));
    QVERIFY(QStringLiteral(CORVANO_VERSION)
                .contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+"))));
    QVERIFY2(about.contains(QStringLiteral("Version ") + QStringLiteral(CORVANO_VERSION)),
             qPrintable(about));
    QVERIFY2(about.contains(QLatin1String("GNU General Public License")), qPrintable(about));
    QVERIFY2(about.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())),
             qPrintable(about));
    QVERIFY2(about.contains(QLatin1String("SQLite")), qPrintable(about));
    QVERIFY(dialogs.errors.isEmpty());
    QVERIFY(m_help->isVisible());
}

// Empty store pages are skipped. A refusal or a throw from the opener still leaves both attempts
// recorded, the about dialog shown and the help window open.
void TestHelpWin::aboutOpensOnlyStorePagesSetUp_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("throws");
    const QString page1 = QStringLiteral("https://store.example.org/corvano-phone");
    const QString page2 = QStringLiteral("https://store.example.net/corvano-tablet");
    QTest::newRow("both empty") << ""
                                << "" << false << false;
    QTest::newRow("second only") << "" << page2 << false << false;
    QTest::newRow("both") << page1 << page2 << false << false;
    QTest::newRow("both, refused") << page1 << page2 << true << false;
    QTest::newRow("both, thrown") << page1 << page2 << false << true;
}

void TestHelpWin::aboutOpensOnlyStorePagesSetUp()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, fails);
    QFETCH(bool, throws);
    TestRoot root;
    {
        // The settings object is destroyed at the end of this block, which writes the ini file
        // before the help window reads it.
        QSettings settings(root.file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Help/MobileStorePage1"), first);
        settings.setValue(QStringLiteral("Help/MobileStorePage2"), second);
    }
    ScriptedDialogs dialogs;
    RecordingOpener opener(fails, throws);
    setAppUrlOpener(&opener);
    m_help->show();
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    clickEntry(QStringLiteral("About"));
    QList<QUrl> expected;
    // The pages expected to open are the non-empty ones, in the order first then second.
    for (const QString &page : {first, second}) {
        if (!page.isEmpty())
            expected.append(QUrl(page));
    }
    QCOMPARE(opener.opened, expected);
    QCOMPARE(dialogs.abouts.size(), 1);
    QVERIFY(m_help->isVisible());
}

// A single click on an entry other than About neither opens a URL nor changes the shown text.
void TestHelpWin::otherEntryOpensNothing()
{
    RecordingOpener opener;
    setAppUrlOpener(&opener);
    m_help->show();
    QTest::mouseClick(m_help->ContentBtn, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    const QString shown = m_help->Memo1->toPlainText();
    clickEntry(QStringLiteral("Share"));
    QVERIFY(opener.opened.isEmpty());
    QCOMPARE(m_help->Memo1->toPlainText(), shown);
}

void TestHelpWin::placedBesidePlayer()
{
    // 50 px right of and 50 px below the player's 100,120, with a fixed starting size.
    QCOMPARE(m_help->pos(), QPoint(150, 170));
    QVERIFY(m_help->isWindow());
    QCOMPARE(m_help->windowTitle(), QStringLiteral("Help with Corvano Pro"));
    QCOMPARE(m_help->size(), QSize(407, 562));
}

QTEST_MAIN(TestHelpWin)
#include "tst_helpwin.moc"

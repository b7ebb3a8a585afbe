// SPDX-License-Identifier: GPL-3.0-or-later
// Every style on the real windows: text keeps the room it needs, arrow and icon buttons still
// show their pictures, and the help text keeps a readable width.
#include "AppFixture.h"
#include "PixelContrast.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "core/StyleCatalogue.h"
#include "help/HelpWin.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// How strongly a button's picture stands out in the middle of the button: the most frequent
// colour there is its background, and the pixel that differs most from it is the picture.
double pictureContrast(QWidget *button)
{
    const QImage image = button->grab().toImage();
    return PixelContrast::ofDrawing(
        image, QRect(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2));
}

bool showsPicture(QAbstractButton *button)
{
    const auto *tool = qobject_cast<QToolButton *>(button);
    return (tool && tool->arrowType() != Qt::NoArrow) || !button->icon().isNull();
}

QString describe(QWidget *widget)
{
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className()) +
                                   QStringLiteral(" in ") + widget->parentWidget()->objectName()
                             : widget->objectName();
    return QStringLiteral("%1 \"%2\"").arg(name, text);
}

// What is wrong with one visible label or button under the style in force, or nothing.
QString misfit(QWidget *widget)
{
    const QSize hint = widget->sizeHint();
    const auto *label = qobject_cast<QLabel *>(widget);
    if (label && label->wordWrap()) {
        if (widget->height() < widget->heightForWidth(widget->width()))
            return QStringLiteral("%1 is %2 high, needs %3")
                .arg(describe(widget))
                .arg(widget->height())
                .arg(widget->heightForWidth(widget->width()));
        return {};
    }
    if (widget->width() < hint.width() || widget->height() < hint.height())
        return QStringLiteral("%1 is %2x%3, needs %4x%5")
            .arg(describe(widget))
            .arg(widget->width())
            .arg(widget->height())
            .arg(hint.width())
            .arg(hint.height());
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (button && showsPicture(button) && pictureContrast(button) < 1.5)
        return QStringLiteral("%1 shows no arrow or icon").arg(describe(widget));
    return {};
}

// A hand-placed control that grew into its neighbour hides part of one or the other.
QString overlap(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (!parent || parent->layout())
        return {};
    for (QWidget *sibling : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A label with nothing in it hides nothing.
        const auto *label = qobject_cast<QLabel *>(sibling);
        if (sibling != widget && sibling->isVisible() && !sibling->isWindow() &&
            !(label && label->text().isEmpty() && label->pixmap().isNull()) &&
            sibling->geometry().intersects(widget->geometry()))
            return QStringLiteral("%1 overlaps %2").arg(describe(widget), describe(sibling));
    }
    return {};
}

// Makes every tab page that holds widget the current page of its tab widget.
void reveal(QWidget *widget)
{
    for (QWidget *page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget());
            tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
}

// Every page of every tab widget under root made current in turn, so that each gets laid out
// and shown; visit runs on each.
void everyPage(QWidget *root, const std::function<void()> &visit)
{
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>()) {
        reveal(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::sendPostedEvents();
            visit();
        }
        tabs->setCurrentIndex(0);
    }
}

// Fails with every problem named; a failure message alone would be cut short.
void report(const QString &entry, const QStringList &problems)
{
    for (const QString &problem : problems)
        qWarning("%s: %s", qPrintable(entry), qPrintable(problem));
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1: %2 problems, first %3")
                                                .arg(entry)
                                                .arg(problems.size())
                                                .arg(problems.value(0))));
}

} // namespace

class TestStyleFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainWindowFits_data() { addStyleRows(); }
    void mainWindowFits();
    void fileDialogShowsIcons_data() { addStyleRows(); }
    void fileDialogShowsIcons();
    void helpTextKeepsItsLinesWithContents_data() { addStyleRows(); }
    void helpTextKeepsItsLinesWithContents();

private:
    static void addStyleRows();
    void chooseStyle(const QString &entry);

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<RunningApp> m_app;
    TCorvanoPro1 *m_main = nullptr;
};

void TestStyleFit::addStyleRows()
{
    QTest::addColumn<QString>("entry");
    for (const QString &entry : StyleCatalogue::entries())
        QTest::newRow(qPrintable(entry)) << entry;
}

void TestStyleFit::initTestCase()
{
    m_root = std::make_unique<TestRoot>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    QVERIFY(QDir(m_root->path()).mkdir(QStringLiteral("Styles")));
    for (const QString &entry : StyleCatalogue::entries()) {
        const QString name = entry + QStringLiteral(".Style");
        QVERIFY(QFile::copy(QDir(QStringLiteral(CORVANO_STYLES_DIR)).filePath(name),
                            QDir(m_root->file(QStringLiteral("Styles"))).filePath(name)));
    }
    m_app = std::make_unique<RunningApp>();
    m_main = m_app->start();
    QVERIFY(m_main);
}

void TestStyleFit::cleanupTestCase()
{
    m_app.reset();
    m_dialogs.reset();
    m_root.reset();
    qApp->setStyleSheet(QString());
}

// The way a person changes the style: a click on its entry in the Options page's list.
void TestStyleFit::chooseStyle(const QString &entry)
{
    m_main->TabControl1->setCurrentWidget(m_main->TabItem5);
    const QList<QListWidgetItem *> items = m_main->ListBox3->findItems(entry, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    m_main->ListBox3->scrollToItem(items.first());
    QTest::mouseClick(m_main->ListBox3->viewport(), Qt::LeftButton, {},
                      m_main->ListBox3->visualItemRect(items.first()).center());
    QCOMPARE(m_main->STYLE_NAME, entry + QStringLiteral(".Style"));
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCoreApplication::sendPostedEvents();
}

void TestStyleFit::mainWindowFits()
{
    QFETCH(QString, entry);
    chooseStyle(entry);
    if (QTest::currentTestFailed())
        return;
    QStringList problems;
    everyPage(m_main, [&] {
        const QList<QWidget *> widgets = m_main->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible() ||
                !(qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget)))
                continue;
            // Picture frames and the status line take whatever room the window gives them.
            const auto *label = qobject_cast<QLabel *>(widget);
            if (label && (label->text().isEmpty() ||
                          label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored))
                continue;
            QString problem = misfit(widget);
            if (problem.isEmpty())
                problem = overlap(widget);
            if (!problem.isEmpty() && !problems.contains(problem))
                problems.append(problem);
        }
    });
    report(entry, problems);
}

void TestStyleFit::fileDialogShowsIcons()
{
    QFETCH(QString, entry);
    chooseStyle(entry);
    if (QTest::currentTestFailed())
        return;
    QFileDialog dialog(m_main, QStringLiteral("Open"), m_root->path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList problems;
    int pictureButtons = 0;
    for (QToolButton *button : dialog.findChildren<QToolButton *>()) {
        if (!button->isVisible())
            continue;
        ++pictureButtons;
        if (button->icon().isNull())
            problems.append(button->objectName() + QStringLiteral(" has no icon"));
        const QString problem = misfit(button);
        if (!problem.isEmpty())
            problems.append(problem);
    }
    dialog.close();
    QVERIFY(pictureButtons >= 4);
    report(entry, problems);
}

void TestStyleFit::helpTextKeepsItsLinesWithContents()
{
    QFETCH(QString, entry);
    chooseStyle(entry);
    if (QTest::currentTestFailed())
        return;
    m_main->TabControl1->setCurrentWidget(m_main->TabItem1);
    QTest::mouseClick(m_main->VHelpBtn, Qt::LeftButton);
    THelpWin1 *help = AppWindows::helpWin();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    if (help->ListBox1->isHidden())
        QTest::mouseClick(help->ContentBtn, Qt::LeftButton);
    QTRY_VERIFY(help->ListBox1->isVisible());
    QCoreApplication::sendPostedEvents();

    const QFontMetrics metrics(help->Memo1->font());
    const int room = help->Memo1->viewport()->width();
    QVERIFY2(room >= 40 * metrics.averageCharWidth(), qPrintable(QString::number(room)));
    // Each line of the help text is written to be read as one line; wrapping one leaves a
    // stray word on a line of its own.
    QTextDocument *document = help->Memo1->document();
    document->size();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QVERIFY2(block.layout()->lineCount() <= 1,
                 qPrintable(entry + QStringLiteral(": wrapped \"") + block.text() +
                            QStringLiteral("\" at ") + QString::number(room)));
    }
    QTest::mouseClick(help->ContentBtn, Qt::LeftButton);
    help->close();
}

CORVANO_TEST_MAIN(TestStyleFit)
#include "tst_stylefit.moc"

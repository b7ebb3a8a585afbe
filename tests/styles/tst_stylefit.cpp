// SPDX-License-Identifier: GPL-3.0-or-later
// Every style on the real windows: text keeps the room it needs, arrow and icon buttons still
// show their pictures, the help text keeps a readable width, and the main window's pages hold all
// their controls at the default window size and give added room to the tiles and the preview.
#include "AppFixture.h"
#include "PixelContrast.h"
#include "ScriptedDialogs.h"
#include "TabPages.h"
#include "TestRoot.h"

#include "core/StyleCatalogue.h"
#include "help/HelpWin.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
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

// The window's own controls on a page: the named widgets reached through named parents. Parts of
// Qt's compound widgets (a spin box's edit, a list's scroll bars, a tab widget's pages) and of the
// tile lists have no name or a "qt_" one; an inner tab widget's pages are pages of their own.
QList<QWidget *> controlsOf(QWidget *parent)
{
    QList<QWidget *> controls;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->objectName().isEmpty() ||
            child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls.append(child);
        controls.append(controlsOf(child));
    }
    return controls;
}

QString placeOf(QWidget *widget, QWidget *within)
{
    const QRect rect(widget->mapTo(within, QPoint(0, 0)), widget->size());
    return QStringLiteral("%1 (%2,%3 %4x%5 in %6 %7x%8)")
        .arg(widget->objectName())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(within->objectName())
        .arg(within->width())
        .arg(within->height());
}

// The least room a layout may give a control: its own minimum size where one is set, else what
// its size policy makes of its size hints (a control that may not shrink keeps its size hint).
QSize leastRoom(QWidget *control)
{
    const auto least = [](int own, int hint, int minimumHint, QSizePolicy::Policy policy) {
        if (own > 0)
            return own;
        if (policy == QSizePolicy::Ignored)
            return 0;
        return (policy & QSizePolicy::ShrinkFlag) ? minimumHint : std::max(hint, minimumHint);
    };
    const QSize hint = control->sizeHint();
    const QSize minimumHint = control->minimumSizeHint();
    const QSizePolicy policy = control->sizePolicy();
    return {least(control->minimumWidth(), hint.width(), minimumHint.width(),
                  policy.horizontalPolicy()),
            least(control->minimumHeight(), hint.height(), minimumHint.height(),
                  policy.verticalPolicy())};
}

// What keeps a person from reaching or reading a visible control on the page shown now: a control
// that leaves its page, its parent or the window, one given less than its minimum size, or two
// controls side by side that cover each other.
QStringList layoutProblems(QWidget *page)
{
    QStringList problems;
    QWidget *window = page->window();
    QList<QWidget *> shown = controlsOf(page);
    shown.removeIf([](QWidget *control) { return !control->isVisible(); });
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget *control = shown.at(i);
        if (!page->rect().contains(QRect(control->mapTo(page, QPoint(0, 0)), control->size())))
            problems.append(QStringLiteral("%1 leaves its page").arg(placeOf(control, page)));
        if (!control->parentWidget()->rect().contains(control->geometry()))
            problems.append(QStringLiteral("%1 leaves its parent")
                                .arg(placeOf(control, control->parentWidget())));
        if (!window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size())))
            problems.append(QStringLiteral("%1 leaves the window").arg(placeOf(control, window)));
        const QSize need = leastRoom(control);
        if (control->width() < need.width() || control->height() < need.height())
            problems.append(QStringLiteral("%1 is %2x%3, needs %4x%5")
                                .arg(control->objectName())
                                .arg(control->width())
                                .arg(control->height())
                                .arg(need.width())
                                .arg(need.height()));
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget *other = shown.at(j);
            if (other->parentWidget() == control->parentWidget() &&
                other->geometry().intersects(control->geometry()))
                problems.append(QStringLiteral("%1 overlaps %2")
                                    .arg(placeOf(control, page), placeOf(other, page)));
        }
    }
    return problems;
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
    void helpTextFlowsBesideTheContents_data() { addStyleRows(); }
    void helpTextFlowsBesideTheContents();
    void mainWindowHoldsEveryControlAtDefaultSize_data() { addLayoutRows(); }
    void mainWindowHoldsEveryControlAtDefaultSize();
    void addedRoomGoesToTilesAndPreview_data() { addLayoutRows(); }
    void addedRoomGoesToTilesAndPreview();

private:
    static void addStyleRows();
    static void addLayoutRows();
    void chooseStyle(const QString &entry);
    void applyStyle(const QString &entry);
    void resizeToDefault();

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

// Every style, and the toolkit's own look that holds until a style file is loaded; the window
// keeps its default width under every style with text of the usual size.
void TestStyleFit::addLayoutRows()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("keepsDefaultWidth");
    QTest::newRow("toolkit default") << QString() << true;
    for (const QString &entry : StyleCatalogue::entries())
        QTest::newRow(qPrintable(entry)) << entry << !entry.endsWith(QLatin1String("Large"));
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
    // A run with a scale factor must really draw at that scale.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(m_main->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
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

void TestStyleFit::applyStyle(const QString &entry)
{
    if (entry.isEmpty()) {
        qApp->setStyleSheet(QString());
        QCoreApplication::sendPostedEvents();
    } else {
        chooseStyle(entry);
    }
}

// The size the window takes when the options hold no placement.
void TestStyleFit::resizeToDefault()
{
    // Pages that were hidden while the style changed bring their new needs to the window's
    // layout when they are shown.
    TabPages::everyPage(m_main, [](QWidget *) {});
    m_main->resize(m_main->WINWIDTH, m_main->WINHEIGHT);
    QCoreApplication::sendPostedEvents();
}

void TestStyleFit::mainWindowFits()
{
    QFETCH(QString, entry);
    chooseStyle(entry);
    if (QTest::currentTestFailed())
        return;
    QStringList problems;
    TabPages::everyPage(m_main, [&](QWidget *) {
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

void TestStyleFit::helpTextFlowsBesideTheContents()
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

    // The text flows at the window's width: nothing is cut or needs scrolling sideways.
    QCOMPARE(help->Memo1->horizontalScrollBar()->maximum(), 0);
    QTest::mouseClick(help->ContentBtn, Qt::LeftButton);
    help->close();
}

void TestStyleFit::mainWindowHoldsEveryControlAtDefaultSize()
{
    QFETCH(QString, entry);
    QFETCH(bool, keepsDefaultWidth);
    applyStyle(entry);
    if (QTest::currentTestFailed())
        return;
    // The View page at its tallest: the 3D text box shows under the object box.
    m_main->TabControl1->setCurrentWidget(m_main->TabItem1);
    m_main->CMBOBJECTS->setCurrentText(QStringLiteral("Text"));
    QVERIFY(m_main->Edit1->isVisible());
    resizeToDefault();
    QCOMPARE(m_main->height(), m_main->WINHEIGHT);
    if (keepsDefaultWidth)
        QCOMPARE(m_main->width(), m_main->WINWIDTH);
    QStringList problems;
    TabPages::everyPage(m_main, [&](QWidget *page) { problems.append(layoutProblems(page)); });
    m_main->CMBOBJECTS->setCurrentText(QStringLiteral("Cube"));
    report(entry.isEmpty() ? QStringLiteral("toolkit default") : entry, problems);
}

void TestStyleFit::addedRoomGoesToTilesAndPreview()
{
    QFETCH(QString, entry);
    applyStyle(entry);
    if (QTest::currentTestFailed())
        return;
    resizeToDefault();
    const QSize before = m_main->size();
    const auto sizes = [this] {
        TabPages::reveal(m_main->TileList1);
        const QSize tiles = m_main->TileList1->size();
        const QSize music = m_main->TileList2->size();
        TabPages::reveal(m_main->Image1);
        return QList<QSize>{tiles, music, m_main->Image1->size()};
    };
    const QList<QSize> small = sizes();
    const QSize added(300, 200);
    m_main->resize(before + added);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_main->size(), before + added);
    const QList<QSize> large = sizes();
    // Both tile lists take the whole added width and share the added height.
    QCOMPARE(large.at(0).width(), small.at(0).width() + added.width());
    QCOMPARE(large.at(1).width(), small.at(1).width() + added.width());
    QVERIFY(large.at(0).height() > small.at(0).height());
    QVERIFY(large.at(1).height() > small.at(1).height());
    QCOMPARE(large.at(0).height() + large.at(1).height(),
             small.at(0).height() + small.at(1).height() + added.height());
    // The preview keeps its column's width and takes the whole added height.
    QCOMPARE(large.at(2), small.at(2) + QSize(0, added.height()));
    resizeToDefault();
}

CORVANO_TEST_MAIN(TestStyleFit)
#include "tst_stylefit.moc"

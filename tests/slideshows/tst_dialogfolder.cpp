// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Open and Add dialogs start, start after start, and the file types they offer.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/services/Dialogs.h"

#include <QDir>
#include <QImage>

namespace {

// Draws a 32 by 24 solid magenta PNG at the path, making its folders first. A failed save ends the
// whole run through qFatal, so the returned path always names a file that exists.
QString writePicture(const QString &path)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A home folder of the test's own, with or without a Pictures folder, for the object's life.
class Home
{
public:
    // Keeps the current HOME and XDG_CONFIG_HOME so the destructor can put them back, then points
    // both into the test's folder. That way whatever the program keeps under its config home stays
    // inside that folder and goes with it.
    Home(const QString &path, bool withPictures)
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(path);
        if (withPictures)
            QDir().mkpath(path + "/Pictures");
        qputenv("HOME", path.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (path + "/.config").toLocal8Bit());
    }
    ~Home()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }

private:
    QByteArray m_home;
    QByteArray m_config;
};

} // namespace

class TestDialogFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The folder column is appended to the test home's path, so an empty string expects the home
    // folder itself.
    void firstStartFolder_data()
    {
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<QString>("folder"); // in the home folder
        QTest::newRow("Pictures") << true << "/Pictures";
        QTest::newRow("home without Pictures") << false << "";
    }
    void firstStartFolder()
    {
        QFETCH(bool, withPictures);
        QFETCH(QString, folder);
        // Home is built before RunningApp so the program starts with the test's HOME already set.
        // Declared in this order, it is also destroyed after the program.
        TestRoot root;
        const Home home(root.file("home"), withPictures);
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        // One answer is queued before each click, so the dialog that click raises has an answer to
        // take.
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        // Two clicks give two recorded requests, one from each dialog, and both must start in the
        // same folder.
        QCOMPARE(dialogs.fileRequests.size(), 2);
        for (const FileDialogRequest &request : std::as_const(dialogs.fileRequests))
            QCOMPARE(request.initialDir, root.file("home") + folder);
    }

    // The folder of the last choice, in either dialog, is where both start next, after a
    // restart too; a folder that has gone gives way to Pictures.
    void lastFolderIsKept()
    {
        TestRoot root;
        const Home home(root.file("home"), true);
        ScriptedDialogs dialogs;
        // The photo exists before any start, so choosing it in the Slide Shows dialog has a real
        // folder to remember.
        const QString trip = writePicture(root.file("photos/trip/a.png"));
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            main->TabControl1->setCurrentWidget(main->TabItem2);
            main->CMBSLDSHW->setEditText("Trip");
            dialogs.openAnswers.enqueue(QStringList{trip});
            QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
            main->TabControl1->setCurrentWidget(main->TabItem1);
            dialogs.openAnswers.enqueue(std::nullopt);
            QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
            // The folder was chosen through the Slide Shows dialog, yet the other tab's dialog
            // opens there too.
            QCOMPARE(dialogs.fileRequests.last().initialDir, root.file("photos/trip"));
        }
        {
            // The first program has been destroyed by now, so this block is a fresh start. The
            // dialogs object outlives both programs, so its requests pile up and only the last one
            // belongs to this start.
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            dialogs.openAnswers.enqueue(std::nullopt);
            QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
            QCOMPARE(dialogs.fileRequests.last().initialDir, root.file("photos/trip"));
        }
        // With its folder gone, the remembered location no longer exists, and the next start must
        // fall back to the Pictures folder.
        QVERIFY(QDir(root.file("photos")).removeRecursively());
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            dialogs.openAnswers.enqueue(std::nullopt);
            QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
            QCOMPARE(dialogs.fileRequests.last().initialDir, root.file("home/Pictures"));
        }
    }

    // "All Picture Files" lists every type the program reads, and both dialogs offer it first.
    void allPictureFilesIsOfferedFirst()
    {
        TestRoot root;
        const Home home(root.file("home"), true);
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        main->TabControl1->setCurrentWidget(main->TabItem2);
        dialogs.openAnswers.enqueue(std::nullopt);
        QTest::mouseClick(main->SSOpenBtn, Qt::LeftButton);
        for (const FileDialogRequest &request : std::as_const(dialogs.fileRequests)) {
            const QStringList filters = nameFiltersOf(request.filter);
            // filterIndex counts from one, as the minus one below shows, so 9 selects the ninth
            // filter in the list.
            QCOMPARE(request.filterIndex, 9);
            const QString all = filters.value(request.filterIndex - 1);
            QVERIFY2(all.startsWith("All Picture Files"), qPrintable(all));
            for (const char *type : {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif", "*.tif",
                                     "*.tiff", "*.webp", "*.tga", "*.heic", "*.avif"})
                QVERIFY2(all.contains(QLatin1String(type)), qPrintable(all + " lacks " + type));
            // The final filter mixes picture and sound types, checked here through one of each.
            QVERIFY(filters.last().startsWith("Both File Types"));
            QVERIFY(filters.last().contains("*.tga") && filters.last().contains("*.mp3"));
        }
    }
};

CORVANO_TEST_MAIN(TestDialogFolder)
#include "tst_dialogfolder.moc"

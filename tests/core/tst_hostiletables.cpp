// SPDX-License-Identifier: GPL-3.0-or-later
// Table files of the root folder or of a backup that were made to do harm: a view that never
// ends, millions of records. Start-up and restore refuse them with a message naming the file and
// leave every file as it was.
#include "AppFixture.h"
#include "HostileTables.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QStringList kTableFiles{QStringLiteral("SlideShow.cds"), QStringLiteral("SlideShowAud.cds"),
                              QStringLiteral("Options.cds"), QStringLiteral("EMailCfg.cds")};

QList<FieldDef> fieldsOf(const QString &file)
{
    if (file == QLatin1String("SlideShow.cds"))
        return slideShowFields();
    if (file == QLatin1String("SlideShowAud.cds"))
        return slideShowMusicFields();
    if (file == QLatin1String("Options.cds"))
        return optionsFields();
    return mailAccountFields();
}

// A table file of its kind as the program writes it, with three records, then made hostile:
// "endless records" and "endless marker" turn that table into a view that never ends,
// "2 million records" adds them behind a marker that still says 3, "marker of 2 million" only
// claims them.
QString writeHostile(const QString &path, const QString &kind)
{
    Table table(fieldsOf(QFileInfo(path).fileName()));
    table.setFileName(path);
    table.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        table.Append();
        table.Post();
    }
    table.Close();
    if (kind == QLatin1String("endless records") || kind == QLatin1String("endless marker")) {
        const QByteArray name =
            kind.endsWith(QLatin1String("records")) ? "records" : "corvano_table";
        const QString error = HostileTables::makeEndless(path, name);
        if (!error.isEmpty())
            return error;
        return HostileTables::readsWithoutEnd(path, name) ? QString()
                                                          : QStringLiteral("the view ends");
    }
    if (kind == QLatin1String("2 million records"))
        return HostileTables::addRecords(path, 2'000'000);
    return HostileTables::runSql(path, "UPDATE corvano_table SET record_count = 2000000");
}

void hostileFiles()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("slide shows as an endless view") << "SlideShow.cds"
                                                    << "endless records"
                                                    << "unexpected schema object";
    QTest::newRow("options with an endless view as marker") << "Options.cds"
                                                            << "endless marker"
                                                            << "unexpected schema object";
    QTest::newRow("2 million music entries") << "SlideShowAud.cds"
                                             << "2 million records"
                                             << "holds 2000003 records where its marker says 3";
    // Wider records: the file is past the size of any table of ours before it is opened.
    QTest::newRow("2 million photo entries") << "SlideShow.cds"
                                             << "2 million records"
                                             << "is larger than";
    QTest::newRow("options claiming 2 million records") << "Options.cds"
                                                        << "marker of 2 million"
                                                        << "record count 2000000 is not valid";
}

} // namespace

class TestHostileTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileTableStopsStartup_data() { hostileFiles(); }

    void hostileTableStopsStartup()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestRoot root;
        ScriptedDialogs dialogs;
        QCOMPARE(writeHostile(root.file(file), kind), QString());
        const QByteArray before = fileContents(root.file(file));
        {
            RunningApp app;
            try {
                app.windows->create();
                QFAIL("start-up accepted the file");
            } catch (const std::exception &error) {
                const QString message = QString::fromUtf8(error.what());
                const QString path = QDir::current().filePath(file);
                QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(message));
                QVERIFY2(message.contains(reason), qPrintable(message));
            }
            app.windows.reset(); // the program ends without writing anything back
        }
        QCOMPARE(fileContents(root.file(file)), before);
        for (const QString &other : kTableFiles) {
            if (other != file)
                QVERIFY2(!QFile::exists(root.file(other)), qPrintable(other));
        }
        QCOMPARE(QDir(root.path())
                     .entryList({QStringLiteral("*.cds*"), QStringLiteral(".*.cds*")},
                                QDir::Files | QDir::Hidden),
                 QStringList{file});
    }

    void hostileBackupIsNotRestored_data() { hostileFiles(); }

    void hostileBackupIsNotRestored()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestRoot root;
        ScriptedDialogs dialogs;
        QTemporaryDir backup;
        const QString source = QDir(backup.path()).filePath(file);
        QCOMPARE(writeHostile(source, kind), QString());
        const QByteArray backupBefore = fileContents(source);

        RunningApp app;
        TCorvanoPro1 *main = app.start();
        Table &shows = main->ClientDataSet1;
        shows.Append();
        shows.setField("SLSName", "Kept");
        shows.setField("FilePath", "/p/kept.jpg");
        shows.Post();
        for (Table *table : {&main->ClientDataSet1, &main->ClientDataSet2, &main->ClientDataSet3,
                             &main->ClientDataSet10})
            table->SaveToFile();
        QMap<QString, QByteArray> rootBefore;
        for (const QString &name : kTableFiles)
            rootBefore.insert(name, fileContents(root.file(name)));

        dialogs.openAnswers.enqueue(QStringList{source});
        dialogs.askAnswers.enqueue(true); // replace the root's file
        try {
            main->RestoreFiles();
            QFAIL("the backup was restored");
        } catch (const std::exception &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(source)), qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
        QCOMPARE(dialogs.questions.size(), 1);
        QCOMPARE(fileContents(source), backupBefore);
        for (const QString &name : kTableFiles)
            QVERIFY2(fileContents(root.file(name)) == rootBefore.value(name), qPrintable(name));
        QVERIFY(shows.Active());
        QCOMPARE(shows.RecordCount(), 1);
        QVERIFY(main->ClientDataSet2.Active());
        QVERIFY(main->ClientDataSet3.Active());
    }
};

CORVANO_TEST_MAIN(TestHostileTables)
#include "tst_hostiletables.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The options record: created on first start, loaded and applied, edited and saved.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "help/QuikStart.h"
#include "platform/table/Schemas.h"

#include <QDir>
#include <QFile>

class TestOptions : public QObject
{
    Q_OBJECT

private:
    // Writes an options record with the given fields; every other field stays null.
    static void writeOptions(const QString &path, const QVariantMap &values)
    {
        Table table(optionsFields());
        table.CreateDataSet();
        table.Append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            table.setField(it.key(), it.value());
        table.Post();
        table.SaveToFile(path);
    }

    static std::unique_ptr<Table> readOptions(const QString &path)
    {
        auto table = std::make_unique<Table>(optionsFields());
        table->setFileName(path);
        table->Open();
        return table;
    }

private Q_SLOTS:
    void firstStartStoresInitialValues()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        FixedClock clock;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const auto stored = readOptions(root.file("Options.cds"));
        QCOMPARE(stored->RecordCount(), 1);
        QCOMPARE(stored->field("ID").toInt(), 1);
        QCOMPARE(stored->field("StyleName").toString(), QStringLiteral("Air.Style"));
        QCOMPARE(stored->field("StartSLS").toString(), QStringLiteral("Slide Show 1"));
        QCOMPARE(stored->field("Dwnldfldrloc").toString(), root.path() + "/Pictures/");
        QCOMPARE(stored->field("TranEffSec").toInt(), 3);
        QCOMPARE(stored->field("NumEMails").toInt(), 10);
        QCOMPARE(stored->field("StrtTips").toBool(), true);
        for (const char *flag : {"AutoRunSent", "FillEMailTo", "BoldType", "AutoStart"}) {
            QVERIFY2(!stored->isNull(flag), flag);
            QVERIFY2(!stored->field(flag).toBool(), flag);
        }
        QCOMPARE(stored->field("IPUserName").toString(), QString());
        QCOMPARE(stored->field("ToEMailAddr10").toString(), QString());
        QCOMPARE(stored->field("DateCreated").toString(), QStringLiteral("20160105973"));
        for (const char *placement : {"WinLeft", "WinTop", "WinHeight", "WinWidth"})
            QVERIFY2(stored->isNull(placement), placement);
        QVERIFY(main->CHKQKSTOF->isChecked());
        QVERIFY(!main->CHKAUTOSLS->isChecked());
        QCOMPARE(main->SpinBox3->value(), 3);
    }

    void storedValuesAreAppliedAndClamped_data()
    {
        QTest::addColumn<int>("storedSeconds");
        QTest::addColumn<int>("storedMails");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("mails");
        QTest::newRow("in range") << 7 << 25 << 7 << 25;
        QTest::newRow("zero seconds") << 0 << 10 << 1 << 10;
        QTest::newRow("too many mails") << 3 << 5000 << 3 << 1000;
        QTest::newRow("both out") << 61 << -4 << 60 << 0;
        QTest::newRow("seconds at the low bound already shown") << -50 << 0 << 1 << 0;
    }

    void storedValuesAreAppliedAndClamped()
    {
        QFETCH(int, storedSeconds);
        QFETCH(int, storedMails);
        QFETCH(int, seconds);
        QFETCH(int, mails);
        TestRoot root;
        ScriptedDialogs dialogs;
        writeOptions(root.file("Options.cds"), {{"TranEffSec", storedSeconds},
                                                {"NumEMails", storedMails},
                                                {"IPUserName", "Studio"},
                                                {"AutoRunSent", true},
                                                {"BoldType", true},
                                                {"StrtTips", false},
                                                {"FrmEMailAddr", "me@example.org"},
                                                {"ToEMailAddr2", "b@example.org"}});
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(main->session().TRANS_TIME(), seconds);
        QCOMPARE(main->SpinBox3->value(), seconds);
        QCOMPARE(main->NUMEMAIL_READ, mails);
        QCOMPARE(main->SpinBox4->value(), mails);
        QCOMPARE(main->IPUSER_NAME, QStringLiteral("Studio"));
        QCOMPARE(main->Edit21->text(), QStringLiteral("Studio"));
        QVERIFY(main->AUTORUN_FLG && main->CHKAUTOSLS->isChecked());
        QVERIFY(main->EMBOLD_FLG && main->CHKDSPBLD->isChecked());
        QVERIFY(!main->RUNQKSTRT_FLG && !main->CHKQKSTOF->isChecked());
        QVERIFY(!AppWindows::quikStart()->isVisible());
        QCOMPARE(main->FROM_EMAIL, QStringLiteral("me@example.org"));
        QCOMPARE(main->Edit7->text(), QStringLiteral("b@example.org"));
    }

    void nullFieldsLeaveDefaults()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        writeOptions(root.file("Options.cds"), {{"FrmEMailAddr", ""}});
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(main->STYLE_NAME, QStringLiteral("Air.Style"));
        QCOMPARE(main->STARTSLS, QStringLiteral("Slide Show 1"));
        QCOMPARE(main->DWNLDPICTPATH, root.path() + "/Pictures/");
        QCOMPARE(main->session().TRANS_TIME(), 3);
        QCOMPARE(main->NUMEMAIL_READ, 10);
        QVERIFY(main->RUNQKSTRT_FLG);
        QVERIFY(main->FROM_EMAIL.isEmpty());
        // Placement fields absent: the initial placement is applied.
        QCOMPARE(main->width(), 489);
    }

    void unsavedChangesAreGoneAfterRestart()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            main->SpinBox3->setValue(12);
            main->Edit21->setText(QStringLiteral("Unsaved"));
            main->CHKAUTOSTRTSLS->setChecked(true);
            QCOMPARE(main->session().TRANS_TIME(), 12);
            QVERIFY(main->AUTOSTRT_FLG);
            main->move(70, 80);
            main->resize(530, 650);
        }
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(main->session().TRANS_TIME(), 3);
        QVERIFY(main->IPUSER_NAME.isEmpty());
        QVERIFY(!main->AUTOSTRT_FLG);
        // The placement is kept without Save.
        QCOMPARE(main->WINWIDTH, 530);
        QCOMPARE(main->width(), 530);
        QCOMPARE(main->height(), 650 + 1);
    }

    void savedChangesSurviveRestart()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            main->TabControl1->setCurrentWidget(main->TabItem5);
            main->SpinBox3->setValue(12);
            main->SpinBox4->setValue(250);
            main->Edit5->setText(QStringLiteral("sender@example.org"));
            main->Edit15->setText(QStringLiteral("  last@example.org "));
            main->CHKTOEMAIL->setChecked(true);
            main->CHKQKSTOF->setChecked(false);
            QCOMPARE(main->OSaveBtn->text(), QStringLiteral("Save"));
            main->OSaveBtn->click();
        }
        const auto stored = readOptions(root.file("Options.cds"));
        QCOMPARE(stored->RecordCount(), 1);
        QCOMPARE(stored->field("TranEffSec").toInt(), 12);
        QCOMPARE(stored->field("ToEMailAddr10").toString(), QStringLiteral("  last@example.org "));
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QCOMPARE(main->session().TRANS_TIME(), 12);
        QCOMPARE(main->NUMEMAIL_READ, 250);
        QCOMPARE(main->FROM_EMAIL, QStringLiteral("sender@example.org"));
        QVERIFY(main->AUTOFILLEM_FLG);
        QCOMPARE(main->Edit17->text(), QStringLiteral("  last@example.org "));
        QVERIFY(!AppWindows::quikStart()->isVisible());
    }

    void overLongValueIsRefusedAlone_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("fits");
        QTest::newRow("network name") << "Edit21"
                                      << "IPUserName"
                                      << "Name to display on Network" << 50;
        QTest::newRow("sender") << "Edit5"
                                << "FrmEMailAddr"
                                << "From EMail Address" << 100;
        QTest::newRow("fourth preset") << "Edit9"
                                       << "ToEMailAddr4"
                                       << "To EMail Address 4" << 100;
    }

    // A value too long for its field is refused alone: the field keeps what was saved before,
    // every other option is still saved, and the record is whole when the program ends.
    void overLongValueIsRefusedAlone()
    {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        QFETCH(QString, option);
        QFETCH(int, fits);
        TestRoot root;
        ScriptedDialogs dialogs;
        const QString saved = QStringLiteral("kept@example.org");
        {
            RunningApp app;
            TCorvanoPro1 *main = app.start();
            main->TabControl1->setCurrentWidget(main->TabItem5);
            auto *line = main->findChild<QLineEdit *>(edit);
            QVERIFY(line);
            line->setText(saved);
            QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
            QVERIFY(dialogs.notices.isEmpty());

            line->clear();
            QTest::keyClicks(line, QString(fits + 1, QLatin1Char('n')));
            main->SpinBox3->setValue(12);
            main->Edit15->setText(QStringLiteral("last@example.org"));
            main->CHKDSPBLD->setChecked(true);
            QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
            QCOMPARE(dialogs.notices.size(), 1);
            QVERIFY2(dialogs.notices.first().contains(QLatin1Char('"') + option + QLatin1Char('"')),
                     qPrintable(dialogs.notices.first()));
            QVERIFY2(dialogs.notices.first().contains(QString::number(fits)),
                     qPrintable(dialogs.notices.first()));
            QVERIFY(dialogs.errors.isEmpty());
            QCOMPARE(main->ClientDataSet3.state(), Table::State::Browse);
            app.stop();
        }
        QVERIFY(dialogs.errors.isEmpty());
        QCOMPARE(dialogs.notices.size(), 1);
        const auto stored = readOptions(root.file("Options.cds"));
        QCOMPARE(stored->RecordCount(), 1);
        QCOMPARE(stored->field(field).toString(), saved);
        QCOMPARE(stored->field("TranEffSec").toInt(), 12);
        QCOMPARE(stored->field("ToEMailAddr10").toString(), QStringLiteral("last@example.org"));
        QCOMPARE(stored->field("BoldType").toBool(), true);
        QVERIFY(!stored->isNull("WinWidth"));
    }

    // Save fails when Options.cds cannot be replaced. The error is reported once at the handler:
    // the button's click() returns normally (an error leaving a slot would cross Qt's own code),
    // and once the file can be written again the same button saves.
    void failingSaveIsReportedAndTheWindowStaysUsable()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->TabControl1->setCurrentWidget(main->TabItem5);
        QVERIFY(QFile::remove(root.file("Options.cds")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Options.cds/held")));
        main->SpinBox3->setValue(12);
        try {
            main->OSaveBtn->click();
        } catch (...) {
            QFAIL("Save's error left the button's signal");
        }
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors.first().contains(root.file("Options.cds")),
                 qPrintable(dialogs.errors.first()));
        QVERIFY(!main->OSaveBtn->isDown());
        QCOMPARE(main->ClientDataSet3.state(), Table::State::Browse);

        QVERIFY(QDir(root.file("Options.cds")).removeRecursively());
        QTest::mouseClick(main->OSaveBtn, Qt::LeftButton);
        QCOMPARE(dialogs.errors.size(), 1);
        QCOMPARE(readOptions(root.file("Options.cds"))->field("TranEffSec").toInt(), 12);
    }

    void prefillToField_data()
    {
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("to");
        QStringList secondAndFourth(10);
        secondAndFourth[1] = QStringLiteral("b@x.org");
        secondAndFourth[3] = QStringLiteral("d@x.org");
        QTest::newRow("second and fourth") << secondAndFourth << true << "b@x.org;d@x.org";
        QStringList blanks(10, QStringLiteral("  "));
        QTest::newRow("all blank empties") << blanks << true << "";
        QStringList typed(10);
        typed[0] = QStringLiteral(" a@x.org");
        typed[9] = QStringLiteral("j@x.org ");
        QTest::newRow("kept as typed") << typed << true << " a@x.org;j@x.org ";
        QTest::newRow("option off leaves To") << secondAndFourth << false << "unchanged";
    }

    void prefillToField()
    {
        QFETCH(QStringList, presets);
        QFETCH(bool, enabled);
        QFETCH(QString, to);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QList<QLineEdit *> edits{main->Edit6,  main->Edit7,  main->Edit8,  main->Edit9,
                                       main->Edit10, main->Edit11, main->Edit12, main->Edit13,
                                       main->Edit14, main->Edit15};
        for (int i = 0; i < edits.size(); ++i)
            edits.at(i)->setText(presets.at(i));
        main->Edit17->setText(QStringLiteral("unchanged"));
        main->CHKTOEMAIL->setChecked(enabled);
        main->PrefillToField();
        QCOMPARE(main->Edit17->text(), to);
    }

    void startupShowAcceptsOnlyListedNames()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        main->CMBSTRTSLS->addItems({QStringLiteral("Holidays"), QStringLiteral("Garden")});
        main->CMBSTRTSLS->setCurrentIndex(1);
        QCOMPARE(main->STARTSLS, QStringLiteral("Garden"));
        main->CMBSTRTSLS->lineEdit()->clear();
        QTest::keyClicks(main->CMBSTRTSLS->lineEdit(), QStringLiteral("Not listed"));
        QCOMPARE(main->STARTSLS, QStringLiteral("Garden"));
    }

    void folderChoice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file in folder") << "/media/photos/in/a.jpg"
                                        << "/media/photos/in/";
        QTest::newRow("cancelled") << QString() << "unchanged";
    }

    void folderChoice()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        const QString before = main->DWNLDPICTPATH;
        if (chosen.isNull())
            dialogs.openAnswers.enqueue(std::nullopt);
        else
            dialogs.openAnswers.enqueue(QStringList{chosen});
        QTest::mouseDClick(main->Edit2, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.size(), 1);
        const FileDialogRequest request = dialogs.fileRequests.first();
        QCOMPARE(request.title, QStringLiteral("Select Folder to Save Incoming Photos."));
        QCOMPARE(request.filter, main->WKFILTER);
        QCOMPARE(request.defaultExt, QStringLiteral("jpg"));
        QCOMPARE(request.initialDir, QStringLiteral("/"));
        QCOMPARE(request.fileName, QStringLiteral("a"));
        QVERIFY(!request.mustExist);
        const QString result = expected == QLatin1String("unchanged") ? before : expected;
        QCOMPARE(main->DWNLDPICTPATH, result);
        QCOMPARE(main->Edit2->text(), result);
    }
};

CORVANO_TEST_MAIN(TestOptions)
#include "tst_options.moc"

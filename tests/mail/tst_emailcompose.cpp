// SPDX-License-Identifier: GPL-3.0-or-later
// Composing on the EMail tab of the running program, driven by clicks and keys: the tab's
// controls, the New/Send button's modes, the To field from the preset addresses, Reply and
// Forward while composing, the attachment list's Add and Delete, the zip name, a failed send,
// the web-page view, the Share tab's mail route, and the attachment limit, which holds when a
// file or a package joins the list.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "mail/HtmlView.h"
#include "mail/MailSession.h"
#include "slideshows/SlideShowStore.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTcpServer>
#include <QTest>

namespace {

// Milliseconds for waits that depend on a network attempt failing.
constexpr int Generous = 30000;

} // namespace

class TestEMailCompose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void theListAndThePanelShareAMovableDivider();
    void newStartsAMessageFromTheSender();
    void newFillsToFromThePresetAddresses_data();
    void newFillsToFromThePresetAddresses();
    void replyAndForwardWhileComposingChangeOnlyTheirFields_data();
    void replyAndForwardWhileComposingChangeOnlyTheirFields();
    void aFailedSendKeepsTheMessage();
    void addWhileComposingAppendsTheFirstChosenFile();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void zipNameDialogAppendsZip_data();
    void zipNameDialogAppendsZip();
    void viewShowsTheMessageAsASealedPage();
    void shareMailRouteStartsAMessageWithThePackage();
    void oversizedPackageIsRefusedWhenAttached();
    void addRefusesAFileOverTheLimit_data();
    void addRefusesAFileOverTheLimit();

private:
    // Clicks the fourth tab as a user would; returns nullptr when the EMail tab did not become
    // current, so callers can QVERIFY the result.
    TCorvanoPro1 *startOnEMailTab()
    {
        TCorvanoPro1 *main = app->start();
        QTabBar *bar = main->TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        if (main->TabControl1->currentWidget() != main->TabItem4)
            return nullptr;
        return main;
    }
    // The account in use sends through an SMTP server on loopback at port.
    void useLoopbackAccount(TCorvanoPro1 *main, int smtpPort)
    {
        MailAccount account;
        account.popServer = QStringLiteral("127.0.0.1");
        account.popPort = 1;
        account.popUser = QStringLiteral("reader@example.com");
        account.smtpServer = QStringLiteral("127.0.0.1");
        account.smtpPort = smtpPort;
        main->mailSession().useAccount(account, QStringLiteral("writer@example.com"));
    }
    // A left click at the widget's centre.
    static void click(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ScriptedRandom> random;
    std::unique_ptr<RunningApp> app;
};

// Each test gets fresh fixtures, created in this order.
void TestEMailCompose::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    random = std::make_unique<ScriptedRandom>();
    app = std::make_unique<RunningApp>();
}

// Torn down in reverse order, so the running app goes before the scripted dialogs, clock, random
// source and test root.
void TestEMailCompose::cleanup()
{
    app.reset();
    random.reset();
    clock.reset();
    scripted.reset();
    root.reset();
}

// Each row gives an object name, its text, tooltip and enabled state on a fresh start in receive
// mode; Add, Save and Delete start disabled.
void TestEMailCompose::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("EMSetup") << "EMSetup"
                             << "Setup"
                             << "Setup and Maintain EMail Accounts" << true;
    QTest::newRow("EMReceive") << "EMReceive"
                               << "Receive"
                               << "Receive EMail from EMail Account" << true;
    QTest::newRow("EMSendBtn") << "EMSendBtn"
                               << "New"
                               << "Create New Message and Send EMail" << true;
    QTest::newRow("EMReply") << "EMReply"
                             << "Reply"
                             << "Reply to EMail Message" << true;
    QTest::newRow("EMForwardBtn") << "EMForwardBtn"
                                  << "Forward"
                                  << "Forward to EMail Message" << true;
    QTest::newRow("CHKZIP") << "CHKZIP"
                            << "Zip Files on List in Zip File Above:"
                            << "Create Zip File to Send containing above Photos" << true;
    QTest::newRow("AttachBtn") << "AttachBtn"
                               << "Add"
                               << "Add Attachment to send" << false;
    QTest::newRow("SaveAttBtn") << "SaveAttBtn"
                                << "Save"
                                << "Save Attachment or move Transfer Zip to accessable location"
                                << false;
    QTest::newRow("DellAttBtn") << "DellAttBtn"
                                << "Delete"
                                << "Delete Attachment" << false;
    QTest::newRow("ViewBtn") << "ViewBtn"
                             << "View"
                             << "View HTML Messages" << true;
    QTest::newRow("DelMsgBtn") << "DelMsgBtn"
                               << "Delete Message"
                               << "" << true;
    QTest::newRow("Label21") << "Label21"
                             << "."
                             << "" << true;
    QTest::newRow("From label") << "Label11"
                                << "From EMail:"
                                << "" << true;
    QTest::newRow("To label") << "Label12"
                              << "To EMail:"
                              << "" << true;
    QTest::newRow("CC label") << "Label13"
                              << "CC:"
                              << "" << true;
    QTest::newRow("Subject label") << "Label14"
                                   << "Subject:"
                                   << "" << true;
    QTest::newRow("Message label") << "Label15"
                                   << "Message:"
                                   << "" << true;
    QTest::newRow("Attachments label") << "Label16"
                                       << "Attachments:"
                                       << "" << true;
    QTest::newRow("Zip label") << "Label17"
                               << "Zip File Attachment:"
                               << "" << true;
}

void TestEMailCompose::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    // Looked up by object name within the EMail tab; text is read as a property, so buttons,
    // labels and the checkbox all work.
    QWidget *control = main->TabItem4->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY(control->isVisible());
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->toolTip(), hint);
    QCOMPARE(control->isEnabled(), enabled);
    // Each field sits beside its label.
    if (auto *label = qobject_cast<QLabel *>(control); label && label->buddy()) {
        QCOMPARE(label->buddy()->mapTo(main, QPoint()).y() <=
                     label->mapTo(main, QPoint()).y() + label->height(),
                 true);
    }
}

void TestEMailCompose::theListAndThePanelShareAMovableDivider()
{
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    // The message list shows four columns with a detail ratio of 0.8, and the busy indicator is
    // hidden while idle.
    QCOMPARE(main->TileList3->columns(), 4);
    QCOMPARE(main->TileList3->detailRatio(), 0.8);
    QCOMPARE(main->EMModeBox->findChild<QLabel *>(QStringLiteral("Label21")), main->Label21);
    QVERIFY(!main->AniIndicator1->isVisible());
    // The splitter is the list's grandparent; the panel with the message editor is its second
    // pane.
    auto *splitter = qobject_cast<QSplitter *>(main->TileList3->parentWidget()->parentWidget());
    QVERIFY(splitter);
    QCOMPARE(splitter->indexOf(main->Panel1), 1);
    QVERIFY(main->Memo1->parentWidget() == main->Panel1);
    // Dragging the divider down gives the list more room and the panel less.
    const QList<int> before = splitter->sizes();
    // Handle 1 lies between pane 0 and pane 1.
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    // A press, a 40-pixel move down and a release make a drag.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, 40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 40));
    // QTRY_VERIFY retries while processing events until the sizes change or its timeout ends.
    QTRY_VERIFY(splitter->sizes().at(0) > before.at(0));
    QVERIFY(splitter->sizes().at(1) < before.at(1));
    // The Options page's label for the preset addresses is a label of its own.
    QCOMPARE(main->LabelToAddresses->text(), QStringLiteral("To EMail Addresses:"));
}

// Fills every field first, so the test shows which ones New clears and which it keeps.
void TestEMailCompose::newStartsAMessageFromTheSender()
{
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    useLoopbackAccount(main, 1);
    main->Edit17->setText(QStringLiteral("old@example.com"));
    main->Edit18->setText(QStringLiteral("cc@example.com"));
    main->Edit19->setText(QStringLiteral("old subject"));
    main->Memo1->setPlainText(QStringLiteral("old text"));
    main->ListBox5->addItem(QStringLiteral("/kept/photo.jpg"));
    main->Edit20->setText(QStringLiteral("kept.zip"));

    click(main->EMSendBtn);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->REPLYFORWRD_FLG, QString());
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("Send"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose New - "));
    // From is set to the address given to useAccount.
    QCOMPARE(main->Edit16->text(), QStringLiteral("writer@example.com"));
    for (QLineEdit *cleared : {main->Edit17, main->Edit18, main->Edit19})
        QCOMPARE(cleared->text(), QString());
    QCOMPARE(main->Memo1->toPlainText(), QString());
    QVERIFY(main->AttachBtn->isEnabled());
    QVERIFY(main->DellAttBtn->isEnabled());
    // Save stays disabled while composing.
    QVERIFY(!main->SaveAttBtn->isEnabled());
    // Focus goes to the To field, ready for typing.
    QCOMPARE(main->focusWidget(), main->Edit17);
    // The attachment list and the zip settings keep what they held.
    QCOMPARE(main->ListBox5->count(), 1);
    QCOMPARE(main->Edit20->text(), QStringLiteral("kept.zip"));
}

void TestEMailCompose::newFillsToFromThePresetAddresses_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QString>("to");
    // Only the filled presets appear, each followed by ";": the first and the third, with the
    // empty second skipped.
    QTest::newRow("fill option on") << true << "ann@example.com;cy@example.org;";
    QTest::newRow("fill option off") << false << "";
}

// Sets the presets on the Options page, then presses New on the EMail tab.
void TestEMailCompose::newFillsToFromThePresetAddresses()
{
    QFETCH(bool, fill);
    TCorvanoPro1 *main = app->start();
    // The Options page: the first and the third preset address, the fill option, Save.
    main->TabControl1->setCurrentWidget(main->TabItem5);
    main->TabControl2->setCurrentWidget(main->TabItem7);
    QTest::keyClicks(main->Edit6, QStringLiteral("ann@example.com"));
    QTest::keyClicks(main->Edit8, QStringLiteral("cy@example.org"));
    // A click toggles the box, which starts unchecked, as the next check shows.
    if (fill)
        click(main->CHKTOEMAIL);
    QCOMPARE(main->CHKTOEMAIL->isChecked(), fill);
    click(main->OSaveBtn);
    // Saving copies the box's state into AUTOFILLEM_FLG.
    QCOMPARE(main->AUTOFILLEM_FLG, fill);

    QTabBar *bar = main->TabControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    // A prior To is replaced by the presets when filling and cleared when not.
    main->Edit17->setText(QStringLiteral("earlier@example.com"));
    click(main->EMSendBtn);
    QTEST(main->Edit17->text(), "to");
}

void TestEMailCompose::replyAndForwardWhileComposingChangeOnlyTheirFields_data()
{
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    // Reply sets From to the account's address, empties To and puts "Re: " in Subject.
    QTest::newRow("reply refills To and Subject") << true << "writer@example.com"
                                                  << ""
                                                  << "Re: ";
    // Forward sets From to the POP user and keeps the typed To and Subject.
    QTest::newRow("forward refills From") << false << "reader@example.com"
                                          << "bo@example.com"
                                          << "Plans";
}

// Replying or forwarding mid-message keeps mode N with no kind, keeps the body and changes only
// the fields the row names.
void TestEMailCompose::replyAndForwardWhileComposingChangeOnlyTheirFields()
{
    QFETCH(bool, reply);
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    useLoopbackAccount(main, 1);
    click(main->EMSendBtn);
    QTest::keyClicks(main->Edit17, QStringLiteral("bo@example.com"));
    QTest::mouseClick(main->Edit19, Qt::LeftButton);
    QTest::keyClicks(main->Edit19, QStringLiteral("Plans"));
    QTest::mouseClick(main->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(main->Memo1, QStringLiteral("See you"));

    click(reply ? main->EMReply : main->EMForwardBtn);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->REPLYFORWRD_FLG, QString());
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(main->EMSendBtn->text(), QStringLiteral("Send"));
    QTEST(main->Edit16->text(), "from");
    QTEST(main->Edit17->text(), "to");
    QTEST(main->Edit19->text(), "subject");
    QCOMPARE(main->Memo1->toPlainText(), QStringLiteral("See you"));
}

void TestEMailCompose::aFailedSendKeepsTheMessage()
{
    // A port on loopback that nobody listens on: the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    // Closing frees the port, so nothing listens there when the send connects.
    closed.close();

    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    useLoopbackAccount(main, port);
    click(main->EMSendBtn);
    QTest::keyClicks(main->Edit17, QStringLiteral("bo@example.com"));
    QTest::mouseClick(main->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(main->Memo1, QStringLiteral("Not lost"));
    // The Add dialog is scripted to return the test root's Settings.ini, giving the message one
    // attachment.
    scripted->openAnswers.enqueue(QStringList{root->file(QStringLiteral("Settings.ini"))});
    click(main->AttachBtn);
    QCOMPARE(main->ListBox5->count(), 1);
    click(main->EMSendBtn);
    // Waits until one error dialog has been shown, for up to Generous milliseconds.
    QTRY_COMPARE_WITH_TIMEOUT(scripted->errors.size(), 1, Generous);
    // The error names the server's address.
    QVERIFY2(scripted->errors.first().contains(QStringLiteral("127.0.0.1")),
             qPrintable(scripted->errors.first()));
    // Everything typed and attached remains, and the busy state is undone: indicator hidden,
    // button enabled, arrow cursor.
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(main->Edit17->text(), QStringLiteral("bo@example.com"));
    QCOMPARE(main->Memo1->toPlainText(), QStringLiteral("Not lost"));
    QCOMPARE(main->ListBox5->count(), 1);
    QVERIFY(!main->AniIndicator1->isVisible());
    QVERIFY(main->EMSendBtn->isEnabled());
    QCOMPARE(main->Panel1->cursor().shape(), Qt::ArrowCursor);
}

void TestEMailCompose::addWhileComposingAppendsTheFirstChosenFile()
{
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    click(main->EMSendBtn);
    // The dialog returns two files; only the first is added.
    scripted->openAnswers.enqueue(
        QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")});
    click(main->AttachBtn);
    QCOMPARE(scripted->fileRequests.size(), 1);
    // The filter is four description|pattern pairs joined by "|".
    QCOMPARE(scripted->fileRequests.first().filter,
             QStringLiteral("All Files|*.*|Photo Files|*.Jpg;*.jpeg;*.j2k;*.gif;*.tif;*.tiff;"
                            "*.bmp;*.ico;*.tga|Media Files|*.avi;*.mpg;*.mp3;*.mp4;*.flv;*.wma;"
                            "*.wmv|Wave Files|*.wav"));
    // The dialog offers the four kinds of file in its own form.
    QCOMPARE(nameFiltersOf(scripted->fileRequests.first().filter).size(), 4);
    QCOMPARE(nameFiltersOf(scripted->fileRequests.first().filter).at(3),
             QStringLiteral("Wave Files (*.wav)"));
    QCOMPARE(main->ListBox5->count(), 1);
    QCOMPARE(main->ListBox5->item(0)->text(), QStringLiteral("/photos/a.jpg"));
    // Cancelled: nothing added.
    scripted->openAnswers.enqueue(std::nullopt);
    click(main->AttachBtn);
    QCOMPARE(main->ListBox5->count(), 1);
}

void TestEMailCompose::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("No keeps the entry") << false << QStringList{"/a.jpg", "/b.jpg"};
    QTest::newRow("Yes removes it") << true << QStringList{"/a.jpg"};
}

void TestEMailCompose::deleteAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    click(main->EMSendBtn);
    main->ListBox5->addItems({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")});
    // Nothing selected: no question.
    click(main->DellAttBtn);
    QVERIFY(scripted->questions.isEmpty());
    // Clicks the second entry's centre to select it.
    const QRect second = main->ListBox5->visualItemRect(main->ListBox5->item(1));
    QTest::mouseClick(main->ListBox5->viewport(), Qt::LeftButton, {}, second.center());
    // The answer is queued before the click that asks the question.
    scripted->askAnswers.enqueue(answer);
    click(main->DellAttBtn);
    // The question quotes the selected entry's full text.
    QCOMPARE(scripted->questions,
             QStringList{QStringLiteral("Do you want to Delete this Attachment - /b.jpg ?")});
    QStringList shown;
    for (int i = 0; i < main->ListBox5->count(); ++i)
        shown.append(main->ListBox5->item(i)->text());
    QCOMPARE(shown, left);
}

void TestEMailCompose::zipNameDialogAppendsZip_data()
{
    QTest::addColumn<std::optional<QStringList>>("answer");
    QTest::addColumn<QString>("field");
    QTest::newRow("typed without extension")
        << std::optional<QStringList>(QStringList{"/tmp/out/photos"}) << "/tmp/out/photos.zip";
    // ".zip" is appended even when the name already ends in it.
    QTest::newRow("an existing zip file")
        << std::optional<QStringList>(QStringList{"/tmp/out/old.zip"}) << "/tmp/out/old.zip.zip";
    // Cancelling leaves the field's earlier text.
    QTest::newRow("cancelled") << std::optional<QStringList>() << "before";
}

void TestEMailCompose::zipNameDialogAppendsZip()
{
    QFETCH(std::optional<QStringList>, answer);
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    main->Edit20->setText(QStringLiteral("before"));
    scripted->openAnswers.enqueue(answer);
    // A double-click on the zip field opens the save-name dialog.
    QTest::mouseDClick(main->Edit20, Qt::LeftButton);
    QCOMPARE(scripted->fileRequests.size(), 1);
    QCOMPARE(scripted->fileRequests.first().filter, QStringLiteral("Zip Files|*.zip"));
    // mustExist is false, so a new name can be given.
    QVERIFY(!scripted->fileRequests.first().mustExist);
    QTEST(main->Edit20->text(), "field");
}

// The page holds a script and a remote image; the view must show the text, run no script and load
// nothing remote.
void TestEMailCompose::viewShowsTheMessageAsASealedPage()
{
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    main->Memo1->setPlainText(QStringLiteral(
        "<html><body><p>Hello <b>there</b></p>\n<img src=\"http://tracker.invalid/p.png\">\n"
        "<script>document.write('ran')</script></body></html>"));
    click(main->ViewBtn);
    const QString page = root->file(QStringLiteral("a.htm"));
    // The written page must grant no read or write to group or others.
    QCOMPARE(QFile::permissions(page) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The file holds the editor's text as UTF-8 followed by one newline.
    QCOMPARE(fileContents(page), main->Memo1->toPlainText().toUtf8() + "\n");
    HtmlView *view = main->htmlView();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->browser()->toPlainText().contains(QStringLiteral("Hello there")));
    QVERIFY(!view->browser()->toPlainText().contains(QStringLiteral("ran")));
    // At least the remote image was refused.
    QVERIFY(view->browser()->refusedResources() > 0);
    QCOMPARE(view->closeButton()->text(), QStringLiteral("Close"));
    click(view->closeButton());
    QVERIFY(!view->isVisible());
}

void TestEMailCompose::shareMailRouteStartsAMessageWithThePackage()
{
    TCorvanoPro1 *main = app->start();
    useLoopbackAccount(main, 1);
    QDir().mkpath(root->file(QStringLiteral("media")));
    const QString photo = root->file(QStringLiteral("media/beach.jpg"));
    // A 40×30 JPEG in red and blue halves, the slide show's one photo.
    PictureFiles::write(
        photo, PictureFiles::encode(PictureFiles::twoHalves({40, 30}, Qt::red, Qt::blue), "JPG"));
    SlideShowStore::writePhoto(main->ClientDataSet1, QStringLiteral("Summer"), photo, {}, true,
                               QDateTime::currentDateTime());
    // Refreshed so the Share tab's combo box lists "Summer".
    main->RefreshSlideShowNames();
    main->TabControl1->setCurrentWidget(main->TabItem3);
    main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(QStringLiteral("Summer")));
    // Answers yes to the question the Share button asks.
    scripted->askAnswers.enqueue(true);
    click(main->ShrEMailBtn);
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem4);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->Label21->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(main->Edit16->text(), QStringLiteral("writer@example.com"));
    QCOMPARE(main->Edit19->text(), QStringLiteral("Send Slide Show - Summer"));
    QCOMPARE(main->Memo1->toPlainText(), QStringLiteral("Send Slide Show - Summer"));
    QCOMPARE(main->ListBox5->count(), 1);
    // The message's own copy of the package, under the package's name, in a folder of its own.
    const QString attached = main->ListBox5->item(0)->text();
    const QString package = root->file(QStringLiteral("Transfer2.Zip"));
    QCOMPARE(QFileInfo(attached).fileName(), QStringLiteral("Transfer2.Zip"));
    // The copy's folder is Temp/Mail-1 under the test root, apart from the package itself.
    QCOMPARE(QFileInfo(attached).absolutePath(), root->file(QStringLiteral("Temp/Mail-1")));
    QVERIFY(QFileInfo::exists(package));
    QCOMPARE(fileContents(attached), fileContents(package));
    QCOMPARE(scripted->errors, QStringList());
}

void TestEMailCompose::oversizedPackageIsRefusedWhenAttached()
{
    TCorvanoPro1 *main = app->start();
    useLoopbackAccount(main, 1);
    QDir().mkpath(root->file(QStringLiteral("media")));
    const QString photo = root->file(QStringLiteral("media/beach.jpg"));
    PictureFiles::write(photo, PictureFiles::encode(PictureFiles::grainy({40, 30}), "JPG"));
    SlideShowStore::writePhoto(main->ClientDataSet1, QStringLiteral("Summer"), photo, {}, true,
                               QDateTime::currentDateTime());
    main->RefreshSlideShowNames();
    main->TabControl1->setCurrentWidget(main->TabItem3);
    main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(QStringLiteral("Summer")));
    scripted->askAnswers.enqueue(true);
    click(main->ShrEMailBtn);
    QCOMPARE(main->ListBox5->count(), 1);
    const QString first = main->ListBox5->item(0)->text();
    // Kept to show the refused second share leaves the first attachment's bytes alone.
    const QByteArray firstBytes = fileContents(first);
    main->Memo1->appendPlainText(QStringLiteral("Typed since"));

    // A limit below the package's size: the next EMail is refused, naming both, and the
    // message being composed stays as it is (it is not sent, nothing is added).
    QSettings ini(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
    // Synced to disk before the next share, which is refused under the new limit, so the limit is
    // read from the file after the first share.
    ini.setValue(QStringLiteral("Mail/MaxAttachmentBytes"), 100);
    ini.sync();
    main->TabControl1->setCurrentWidget(main->TabItem3);
    scripted->askAnswers.enqueue(true);
    click(main->ShrEMailBtn);
    const QString package = root->file(QStringLiteral("Transfer2.Zip"));
    const qint64 size = QFileInfo(package).size();
    QVERIFY(size > 100);
    // The error gives the package's path, its real size and the limit.
    QCOMPARE(scripted->errors,
             QStringList{package + QStringLiteral(" was not attached: it has %1 bytes, more than "
                                                  "the 100 bytes a mail attachment may have.")
                                       .arg(size)});
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    QCOMPARE(main->Edit19->text(), QStringLiteral("Send Slide Show - Summer"));
    // Text typed after the first share survives, after a line break.
    QCOMPARE(main->Memo1->toPlainText(), QStringLiteral("Send Slide Show - Summer\nTyped since"));
    QCOMPARE(main->ListBox5->count(), 1);
    QCOMPARE(main->ListBox5->item(0)->text(), first);
    QCOMPARE(fileContents(first), firstBytes);
    // The refused package is not copied: the first share used Temp/Mail-1, and Temp/Mail-2 never
    // appears.
    QVERIFY(!QFileInfo::exists(root->file(QStringLiteral("Temp/Mail-2"))));
}

void TestEMailCompose::addRefusesAFileOverTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");
    // 300 bytes against a limit of 300 is accepted and 301 is refused, so the limit is inclusive.
    QTest::newRow("at the limit") << 300 << false;
    QTest::newRow("one byte over") << 301 << true;
}

void TestEMailCompose::addRefusesAFileOverTheLimit()
{
    QFETCH(int, size);
    QFETCH(bool, refused);
    // The limit is written before the app starts.
    QSettings ini(root->file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Mail/MaxAttachmentBytes"), 300);
    ini.sync();
    const QString file = root->file(QStringLiteral("notes.txt"));
    // PictureFiles::write serves here for plain bytes.
    QVERIFY(PictureFiles::write(file, QByteArray(size, 'x')));
    TCorvanoPro1 *main = startOnEMailTab();
    QVERIFY(main);
    click(main->EMSendBtn);
    scripted->openAnswers.enqueue(QStringList{file});
    click(main->AttachBtn);
    if (!refused) {
        QCOMPARE(scripted->errors, QStringList());
        QCOMPARE(main->ListBox5->count(), 1);
        QCOMPARE(main->ListBox5->item(0)->text(), file);
        return;
    }
    QCOMPARE(scripted->errors,
             QStringList{file + QStringLiteral(" was not attached: it has 301 bytes, more than the "
                                               "300 bytes a mail attachment may have.")});
    // A refused file is not added to the list.
    QCOMPARE(main->ListBox5->count(), 0);
}

CORVANO_TEST_MAIN(TestEMailCompose)
#include "tst_emailcompose.moc"

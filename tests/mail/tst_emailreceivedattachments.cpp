// SPDX-License-Identifier: GPL-3.0-or-later
// The attachments of a received message on the EMail tab of the running program, against a real
// Dovecot and a real SMTP server on loopback, driven by clicks: an entry stands for its part and
// never for a file that the part's name points at, whatever message is sent next; parts of one
// name are saved each as itself; a name that turns its text around is shown and saved without
// the characters that turn it.
#include "AppFixture.h"
#include "Pop3TestServer.h"
#include "ScriptedDialogs.h"
#include "SmtpTestServer.h"
#include "TestRoot.h"

#include "mail/MailSession.h"
#include "platform/mailwire/MimeParser.h"
#include "platform/zip/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

namespace {

constexpr int Generous = 60000;

using NamedBytes = QList<QPair<QString, QByteArray>>;

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\n";
    return lines;
}

// An attachment part; disposition is the Content-Disposition header's value.
QByteArray part(const QByteArray &type, const QByteArray &disposition, const QByteArray &data)
{
    return "Content-Type: " + type + "\nContent-Transfer-Encoding: base64\n" +
           "Content-Disposition: " + disposition + "\n\n" + base64Lines(data);
}

QByteArray named(const QByteArray &name, const QByteArray &data)
{
    return part("application/octet-stream", "attachment; filename=\"" + name + "\"", data);
}

// A message with a text and the given parts.
QByteArray messageWith(const QList<QByteArray> &parts)
{
    QByteArray message = "From: Mallory <mallory@example.com>\n"
                         "To: Alice <alice@example.com>\n"
                         "Subject: Your files\n"
                         "Date: Sun, 13 Dec 2026 10:00:00 +0100\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=outer\n\n"
                         "--outer\nContent-Type: text/plain; charset=utf-8\n\nSee attached.\n";
    for (const QByteArray &p : parts)
        message += "--outer\n" + p;
    return message + "--outer--\n";
}

// The attachments as our own parser reads them from the message.
NamedBytes attachmentsOf(const QByteArray &message)
{
    NamedBytes found;
    for (const MailAttachment &a : parseMailMessage(message).message.attachments)
        found.append({a.fileName, a.data});
    return found;
}

NamedBytes zipEntries(const QString &path)
{
    NamedBytes found;
    const ZipReader zip(path);
    for (qint64 i = 0; i < zip.count(); ++i) {
        QByteArray data;
        zip.read(i, 1 << 20, [&](const char *bytes, qint64 size) {
            data.append(bytes, size);
            return true;
        });
        found.append({zip.entry(i).name, data});
    }
    return found;
}

QStringList texts(const QListWidget *list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    return shown;
}

bool holdsBidiControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

class TestEMailReceivedAttachments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void namesInAMessageNeverSendLocalFiles_data();
    void namesInAMessageNeverSendLocalFiles();
    void partsOfOneNameAreSavedEachAsItself();
    void bidiControlsAreNeitherShownNorSaved_data();
    void bidiControlsAreNeitherShownNorSaved();

private:
    // Starts the POP3 server with one message and the program in the current folder, with an
    // account that receives from it and sends through the plain SMTP server.
    TCorvanoPro1 *startWith(const QByteArray &message)
    {
        if (!pop->start({message}) || !sink->isRunning()) {
            qWarning("%s%s", qPrintable(pop->error()), qPrintable(sink->errorString()));
            return nullptr;
        }
        QSettings settings(QDir::current().filePath(QStringLiteral("Settings.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Mail/CaFile"), pop->caFile());
        settings.sync();
        TCorvanoPro1 *main = app->start();
        MailAccount account;
        account.popServer = QStringLiteral("localhost");
        account.popPort = pop->plainPort();
        account.popUser = Pop3TestServer::user();
        account.popPassword = Pop3TestServer::password();
        account.smtpServer = QStringLiteral("127.0.0.1");
        account.smtpPort = sink->port(QStringLiteral("plain"));
        main->mailSession().useAccount(account, QStringLiteral("alice@example.com"));
        QTabBar *bar = main->TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        return main;
    }
    // Receive, then a click on the message's tile; true once its attachments are listed.
    static bool showTheMessage(TCorvanoPro1 *main, int attachments)
    {
        QTest::mouseClick(main->EMReceive, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [main] { return main->TileList3->count() == 1 && main->EMReceive->isEnabled(); },
                Generous))
            return false;
        QTest::mouseClick(main->TileList3, Qt::LeftButton, {},
                          main->TileList3->tileRect(0).center());
        return QTest::qWaitFor([&] { return main->ListBox5->count() == attachments; }, Generous);
    }
    static void select(QListWidget *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    static void retype(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, text);
    }
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ScriptedDialogs> scripted;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ScriptedRandom> random;
    std::unique_ptr<Pop3TestServer> pop;
    std::unique_ptr<SmtpTestServer> sink;
    std::unique_ptr<RunningApp> app;
};

void TestEMailReceivedAttachments::init()
{
    root = std::make_unique<TestRoot>();
    scripted = std::make_unique<ScriptedDialogs>();
    clock = std::make_unique<FixedClock>();
    random = std::make_unique<ScriptedRandom>();
    pop = std::make_unique<Pop3TestServer>();
    sink = std::make_unique<SmtpTestServer>();
    app = std::make_unique<RunningApp>();
}

void TestEMailReceivedAttachments::cleanup()
{
    app.reset();
    sink.reset();
    pop.reset();
    random.reset();
    clock.reset();
    scripted.reset();
    root.reset();
}

void TestEMailReceivedAttachments::namesInAMessageNeverSendLocalFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("zipped");
    QTest::newRow("new") << "new" << false;
    QTest::newRow("reply") << "reply" << false;
    QTest::newRow("forward") << "forward" << false;
    QTest::newRow("reply, zipped") << "reply" << true;
}

// Attachment names that point at the root folder's secrets, at a system file and out of the
// root folder: the message sent next carries the parts themselves, under bare names, and none
// of those files.
void TestEMailReceivedAttachments::namesInAMessageNeverSendLocalFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, zipped);
    // The program's root two folders down, so that "../../x.jpg" names a file of this test.
    const QString programRoot = root->file(QStringLiteral("home/user"));
    QVERIFY(QDir().mkpath(programRoot));
    QVERIFY(QDir::setCurrent(programRoot));
    const QDir program(programRoot);
    QVERIFY(QFile::copy(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"),
                        program.filePath(QStringLiteral("EMailCfg.cds"))));
    QFile token(program.filePath(QStringLiteral("GooglePhotos.ini")));
    QVERIFY(token.open(QIODevice::WriteOnly));
    token.write("[tokens]\naccess_token=ya29.the-users-own-token\n");
    token.close();
    QFile planted(root->file(QStringLiteral("x.jpg")));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("a picture beside the root folder, not in the message");
    planted.close();

    const QByteArray message =
        messageWith({named("./EMailCfg.cds", "part 1: no account table"),
                     named("./GooglePhotos.ini", "part 2: no token"),
                     named("./Settings.ini", "part 3: no settings"),
                     named("/etc/passwd", "part 4: no user list"),
                     named("../../x.jpg", "part 5: no picture from outside")});
    const QStringList bareNames{"EMailCfg.cds", "GooglePhotos.ini", "Settings.ini", "passwd",
                                "x.jpg"};
    const NamedBytes received = attachmentsOf(message);
    QCOMPARE(received.size(), bareNames.size());
    NamedBytes expected;
    for (qsizetype i = 0; i < received.size(); ++i)
        expected.append({bareNames.at(i), received.at(i).second});

    TCorvanoPro1 *main = startWith(message);
    QVERIFY(main);
    QVERIFY(showTheMessage(main, 5));
    QCOMPARE(texts(main->ListBox5), bareNames);

    if (kind == QLatin1String("new"))
        QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    else
        QTest::mouseClick(kind == QLatin1String("reply") ? main->EMReply : main->EMForwardBtn,
                          Qt::LeftButton);
    QCOMPARE(main->EMAIL_MODE, QStringLiteral("N"));
    retype(main->Edit16, QStringLiteral("alice@example.com"));
    retype(main->Edit17, QStringLiteral("bo@example.com"));
    const QString zipPath = program.filePath(QStringLiteral("sent.zip"));
    if (zipped) {
        retype(main->Edit20, zipPath);
        QTest::mouseClick(main->CHKZIP, Qt::LeftButton);
    }
    QTest::mouseClick(main->EMSendBtn, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return sink->received().size() == 1 && main->EMSendBtn->isEnabled(); }, Generous));
    QCOMPARE(scripted->errors, QStringList());

    const QByteArray raw = sink->received().first().data;
    NamedBytes sent = attachmentsOf(raw);
    if (zipped) {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first, QStringLiteral("sent.zip"));
        QFile copy(root->file(QStringLiteral("as-received.zip")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(sent.first().second);
        copy.close();
        sent = zipEntries(copy.fileName());
    }
    // The parts as the message held them, and nothing else.
    QCOMPARE(sent, expected);
    const QStringList locals{program.filePath(QStringLiteral("EMailCfg.cds")),
                             program.filePath(QStringLiteral("GooglePhotos.ini")),
                             program.filePath(QStringLiteral("Settings.ini")),
                             QStringLiteral("/etc/passwd"), planted.fileName()};
    for (const QString &local : locals) {
        const QByteArray bytes = fileContents(local);
        QVERIFY2(!bytes.isEmpty(), qPrintable(local));
        for (const auto &[name, data] : std::as_const(sent))
            QVERIFY2(data != bytes, qPrintable(local + " went out as " + name));
        QVERIFY2(!raw.contains(bytes), qPrintable(local));
    }
}

// Five forwarded messages, each called message.eml as mail programs name them: each entry saves
// its own part, the later ones under free names, in whatever order they are saved.
void TestEMailReceivedAttachments::partsOfOneNameAreSavedEachAsItself()
{
    QList<QByteArray> parts;
    for (int k = 1; k <= 5; ++k) {
        const QByteArray n = QByteArray::number(k);
        parts.append(part("message/rfc822", "attachment; filename=\"message.eml\"",
                          "From: Ann <ann@example.com>\nSubject: Inner " + n +
                              "\n\nThe text of message " + n + ".\n"));
    }
    const QByteArray message = messageWith(parts);
    const NamedBytes own = attachmentsOf(message);
    QCOMPARE(own.size(), 5);
    TCorvanoPro1 *main = startWith(message);
    QVERIFY(main);
    QVERIFY(showTheMessage(main, 5));
    QCOMPARE(texts(main->ListBox5), QStringList(5, QStringLiteral("message.eml")));

    const QString folder = QDir::current().filePath(QStringLiteral("EMailAttm"));
    const QStringList expectedNames{"message.eml", "message (2).eml", "message (3).eml",
                                    "message (4).eml", "message (5).eml"};
    const int order[] = {4, 0, 2, 1, 3};
    for (int i = 0; i < 5; ++i) {
        const int row = order[i];
        const QStringList before = filesIn(folder);
        select(main->ListBox5, row);
        QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
        QStringList added = filesIn(folder);
        for (const QString &name : before)
            added.removeOne(name);
        QCOMPARE(added, QStringList{expectedNames.at(i)});
        QVERIFY2(own.at(row).second.contains("Inner " + QByteArray::number(row + 1)),
                 own.at(row).second.constData());
        QCOMPARE(fileContents(QDir(folder).filePath(added.first())), own.at(row).second);
    }
    // Saved again, an entry finds its own copy and writes nothing new.
    select(main->ListBox5, 0);
    QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
    QCOMPARE(filesIn(folder).size(), 5);
    QCOMPARE(scripted->errors, QStringList());
}

void TestEMailReceivedAttachments::bidiControlsAreNeitherShownNorSaved_data()
{
    QTest::addColumn<QByteArray>("encoded"); // the RFC 2231 value of filename*
    QTest::addColumn<QString>("shown");
    QTest::newRow("right-to-left override")
        << QByteArray("invoice%E2%80%AEgpj.exe") << "invoicegpj.exe";
    QTest::newRow("isolate") << QByteArray("report%E2%81%A7fdp.exe%E2%81%A9") << "reportfdp.exe";
    QTest::newRow("embedding and marks")
        << QByteArray("%E2%80%8Fphoto%E2%80%AB.jpg%E2%80%AC") << "photo.jpg";
}

// The list shows the name without the characters that reorder it, and the file saved has the
// name the list shows.
void TestEMailReceivedAttachments::bidiControlsAreNeitherShownNorSaved()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, shown);
    const QByteArray data = "MZ: what the name hides";
    const QByteArray message = messageWith(
        {part("application/octet-stream", "attachment; filename*=UTF-8''" + encoded, data)});
    // The name reaches the program with its controls.
    QVERIFY(holdsBidiControl(attachmentsOf(message).value(0).first));
    TCorvanoPro1 *main = startWith(message);
    QVERIFY(main);
    QVERIFY(showTheMessage(main, 1));
    QCOMPARE(main->ListBox5->item(0)->text(), shown);

    select(main->ListBox5, 0);
    QTest::mouseClick(main->SaveAttBtn, Qt::LeftButton);
    const QString folder = QDir::current().filePath(QStringLiteral("EMailAttm"));
    QCOMPARE(filesIn(folder), QStringList{shown});
    QCOMPARE(fileContents(QDir(folder).filePath(shown)), data);
    QCOMPARE(scripted->errors, QStringList());
}

CORVANO_TEST_MAIN(TestEMailReceivedAttachments)
#include "tst_emailreceivedattachments.moc"

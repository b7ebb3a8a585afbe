// SPDX-License-Identifier: GPL-3.0-or-later
// Which TLS a mail connection asks for, from the account alone: no server needed.
#include "platform/mailwire/MailTls.h"

#include <QTest>

// Q_DECLARE_METATYPE lets MailTls serve as a QTest data column type, so addColumn<MailTls> and
// QFETCH(MailTls, ...) below can hold and read it.
Q_DECLARE_METATYPE(MailTls)

class TestMailTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portAndLoginDecide_data();
    void portAndLoginDecide();
};

// Every row fills the same server fields; the smtp column picks whether smtpTlsFor or pop3TlsFor
// is asked, and login is passed as false for each POP3 row.
void TestMailTls::portAndLoginDecide_data()
{
    QTest::addColumn<bool>("smtp");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("clearAllowed");
    QTest::addColumn<MailTls>("expected");

    const QString ann = QStringLiteral("ann");
    // POP3 always logs in: its own port alone is implicit, a clear login only when allowed.
    QTest::newRow("POP3 995") << false << 995 << false << ann << false << MailTls::Implicit;
    QTest::newRow("POP3 995, clear allowed")
        << false << 995 << false << ann << true << MailTls::Implicit;
    QTest::newRow("POP3 110") << false << 110 << false << ann << false << MailTls::Required;
    QTest::newRow("POP3 110, clear allowed")
        << false << 110 << false << ann << true << MailTls::UpgradeIfOffered;
    // POP3 is implicit on 995 alone: 465, implicit for SMTP, gives Required here, just as 995
    // gives Required for SMTP in the last row.
    QTest::newRow("POP3 on SMTP's 465")
        << false << 465 << false << ann << false << MailTls::Required;
    QTest::newRow("POP3 with no user still logs in")
        << false << 110 << false << QString() << false << MailTls::Required;
    // SMTP: 465 implicit; elsewhere a login needs TLS, a message without one may go plainly.
    QTest::newRow("SMTP 465") << true << 465 << true << ann << false << MailTls::Implicit;
    QTest::newRow("SMTP 465 without login")
        << true << 465 << false << ann << false << MailTls::Implicit;
    QTest::newRow("SMTP 587 login") << true << 587 << true << ann << false << MailTls::Required;
    QTest::newRow("SMTP 25 login") << true << 25 << true << ann << false << MailTls::Required;
    QTest::newRow("SMTP 25 login, clear allowed")
        << true << 25 << true << ann << true << MailTls::UpgradeIfOffered;
    QTest::newRow("SMTP 25 without login")
        << true << 25 << false << ann << false << MailTls::UpgradeIfOffered;
    // With login set but an empty user name, the expected answer is the same UpgradeIfOffered as a
    // message sent without login.
    QTest::newRow("SMTP login without a user name sends none")
        << true << 587 << true << QString() << false << MailTls::UpgradeIfOffered;
    QTest::newRow("SMTP on POP3's 995") << true << 995 << true << ann << false << MailTls::Required;
}

void TestMailTls::portAndLoginDecide()
{
    QFETCH(bool, smtp);
    QFETCH(int, port);
    QFETCH(bool, login);
    QFETCH(QString, user);
    QFETCH(bool, clearAllowed);
    QFETCH(MailTls, expected);

    // Host and password stay fixed across rows, so only port, login flag, user name and
    // clearLoginAllowed can change the answer.
    MailServer server;
    server.host = QStringLiteral("mail.example.com");
    server.port = port;
    server.login = login;
    server.user = user;
    server.password = QStringLiteral("Secret-42");
    server.clearLoginAllowed = clearAllowed;
    QCOMPARE(smtp ? smtpTlsFor(server) : pop3TlsFor(server), expected);
}

QTEST_GUILESS_MAIN(TestMailTls)
#include "tst_mailtls.moc"

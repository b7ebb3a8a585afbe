// SPDX-License-Identifier: GPL-3.0-or-later
// The mail logic without windows: the password scrambler, the rules of an account record, the
// accounts that may log in without TLS, and the account in use.
#include "TestRoot.h"

#include "mail/AccountRecord.h"
#include "mail/ClearLoginAccounts.h"
#include "mail/MailSession.h"
#include "mail/PasswordScrambler.h"
#include "platform/table/Schemas.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// The clear passwords of the fixture's two accounts, as they were typed.
const QString kWorkPop = QStringLiteral("S3cr#t!~{x}");
const QString kWorkSmtp = QStringLiteral("Zz9[]\\^_`|");
const QString kHomePop = QStringLiteral("abcXYZ012");

void appendAccount(Table &table, const QString &name, const QVariant &smtpType,
                   const QString &popPassword, const QString &smtpPassword,
                   const PasswordTables &tables)
{
    table.Append();
    table.setField(QStringLiteral("AccountName"), name);
    table.setField(QStringLiteral("POPServer"), QStringLiteral("pop.%1.example").arg(name));
    table.setField(QStringLiteral("POPPort"), 995);
    table.setField(QStringLiteral("POPAccount"), name + QStringLiteral("-pop"));
    // An empty password leaves the field unwritten instead of storing the scrambled empty string,
    // so the record holds no password at all; anAccountStoredWithoutPasswordsUsesNone relies on
    // this.
    if (!popPassword.isEmpty())
        table.setField(QStringLiteral("POPPassword"), tables.ConvertPassword(popPassword));
    table.setField(QStringLiteral("EMailAddress"), name + QStringLiteral("@example.org"));
    table.setField(QStringLiteral("SMTPServer"), QStringLiteral("smtp.%1.example").arg(name));
    table.setField(QStringLiteral("SMTPPort"), 465);
    // Taken as a QVariant so a row can store an empty value or any text, not only the two kinds
    // the session knows by name.
    table.setField(QStringLiteral("SMTPType"), smtpType);
    table.setField(QStringLiteral("SMTPAccount"), name + QStringLiteral("-smtp"));
    if (!smtpPassword.isEmpty())
        table.setField(QStringLiteral("SMTPPassword"), tables.ConvertPassword(smtpPassword));
    // Post needs a data set already made with CreateDataSet; the record is committed here, so the
    // tests start from a stored account and then Edit it.
    table.Post();
}

} // namespace

// QTest runs each private slot as a test function; a slot ending in _data fills the rows its
// namesake is run once for, each value taken with QFETCH.
class TestMailAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- the scrambler
    void alphabetsHoldTheSameNinetyTwoCharacters();
    void roundTrip_data();
    void roundTrip();
    void scramblingChangesEveryCharacterOfTheAlphabet();
    void fixtureWrittenEarlierReadsBack();

    // --- the record rules
    void newRecordValues();
    void beforePostScramblesOnlyPasswordsThatAreNotBlank_data();
    void beforePostScramblesOnlyPasswordsThatAreNotBlank();
    void passwordLongerThanItsFieldIsRefusedWithoutShowingIt_data();
    void passwordLongerThanItsFieldIsRefusedWithoutShowingIt();
    void lastUpdatedFitsItsField();
    void smtpServerDerivation_data();
    void smtpServerDerivation();
    void portText_data();
    void portText();
    void accountSettingsMessageLineByLine();

    // --- the account in use
    void selectingAnAccount_data();
    void selectingAnAccount();
    void accountNotFoundChangesOnlyTheLoginKind();
    void anAccountStoredWithoutPasswordsUsesNone();
    void aMissingPasswordIsNamedBeforeAnyLogin_data();
    void aMissingPasswordIsNamedBeforeAnyLogin();

    // --- logins without TLS
    void clearLoginIsAllowedByExactAccountName_data();
    void clearLoginIsAllowedByExactAccountName();
    void selectingAnAccountBringsItsClearLoginAllowance();
};

// Both tables are used from index 1 to 92: printable ASCII 33 to 126 is 94 characters, less the
// double and the single quote, which leaves 92. Two sets that equal the expected 92 after 92
// insertions each also rule out a character appearing twice, so the scrambled table is a
// reordering of the plain one.
void TestMailAccounts::alphabetsHoldTheSameNinetyTwoCharacters()
{
    const PasswordTables tables;
    // Slot 0 stays null in both tables; only positions 1 to 92 hold characters.
    QVERIFY(tables.ALPHA_ARR[0].isNull());
    QVERIFY(tables.ALPHCNV_ARR[0].isNull());
    QSet<QChar> plain, scrambled;
    for (int i = 1; i <= 92; ++i) {
        plain.insert(tables.ALPHA_ARR[i]);
        scrambled.insert(tables.ALPHCNV_ARR[i]);
    }
    QSet<QChar> expected;
    for (char c = 33; c <= 126; ++c)
        if (c != '"' && c != '\'')
            expected.insert(QLatin1Char(c));
    QCOMPARE(plain, expected);
    QCOMPARE(scrambled, expected);
}

// Each row pairs a typed password with what reading it back gives. Characters outside the 92 are
// dropped by ConvertPassword, so "pass word", 9 characters, is stored as 8 and reads back as
// "password".
void TestMailAccounts::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("readBack");

    QString alphabet;
    for (char c = 33; c <= 126; ++c)
        if (c != '"' && c != '\'')
            alphabet += QLatin1Char(c);
    QTest::newRow("the whole alphabet") << alphabet << alphabet;
    QTest::newRow("letters, digits, signs") << "Pa$$w0rd{}\\|~"
                                            << "Pa$$w0rd{}\\|~";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a space is dropped") << "pass word"
                                        << "password";
    QTest::newRow("quotes are dropped") << "it's \"it\""
                                        << "itsit";
    // The accented e and the euro sign are outside the alphabet, so only "caf1" survives.
    QTest::newRow("non-ASCII is dropped") << QStringLiteral("caf\u00e9\u20ac1") << "caf1";
    QTest::newRow("a tab is dropped") << "a\tb"
                                      << "ab";
}

// The stored length is compared first, so a character kept or dropped wrongly shows up as a size
// difference before the readback is compared.
void TestMailAccounts::roundTrip()
{
    QFETCH(QString, password);
    QFETCH(QString, readBack);
    const PasswordTables tables;
    const QString stored = tables.ConvertPassword(password);
    QCOMPARE(stored.size(), readBack.size());
    QCOMPARE(tables.UnConvertPassword(stored), readBack);
}

// No character of the alphabet may be stored as itself; each one is checked alone so that a
// failure names the character.
void TestMailAccounts::scramblingChangesEveryCharacterOfTheAlphabet()
{
    const PasswordTables tables;
    for (int i = 1; i <= 92; ++i) {
        const QString one(tables.ALPHA_ARR[i]);
        QVERIFY2(tables.ConvertPassword(one) != one, qPrintable(one));
    }
    // InitPasswordTables fills the same orders again: what was stored stays readable.
    PasswordTables again;
    again.ALPHCNV_ARR.fill(QChar());
    again.InitPasswordTables();
    QCOMPARE(again.ALPHCNV_ARR, tables.ALPHCNV_ARR);
    QCOMPARE(again.ALPHA_ARR, tables.ALPHA_ARR);
}

// Reads a table file stored earlier and expects its passwords to unscramble to the clear values
// above. The stored POP password must differ from the clear one, so the file really holds the
// scrambled form. In the Home record the SMTP password was never stored and reads as null.
void TestMailAccounts::fixtureWrittenEarlierReadsBack()
{
    Table table(mailAccountFields());
    table.setFileName(QStringLiteral(MAIL_FIXTURES "/EMailCfg-written-earlier.cds"));
    table.Open();
    const PasswordTables tables;
    // Locate moves the current record, and the field reads that follow refer to the record it
    // found.
    QVERIFY(table.Locate({QStringLiteral("AccountName")}, {QStringLiteral("Work")}));
    QVERIFY(table.field(QStringLiteral("POPPassword")).toString() != kWorkPop);
    QCOMPARE(tables.UnConvertPassword(table.field(QStringLiteral("POPPassword")).toString()),
             kWorkPop);
    QCOMPARE(tables.UnConvertPassword(table.field(QStringLiteral("SMTPPassword")).toString()),
             kWorkSmtp);
    QVERIFY(table.Locate({QStringLiteral("AccountName")}, {QStringLiteral("Home")}));
    QCOMPARE(tables.UnConvertPassword(table.field(QStringLiteral("POPPassword")).toString()),
             kHomePop);
    QVERIFY(table.isNull(QStringLiteral("SMTPPassword")));
}

// Append runs the onNewRecord hook, which must fill the defaults: POP3 port 110, SMTP port 25 and
// the Simple Login type, while every text field, the passwords and LastUpdated included, starts
// empty.
void TestMailAccounts::newRecordValues()
{
    Table table(mailAccountFields());
    table.onNewRecord = [](Table &t) { AccountRecord::setNewRecordValues(t); };
    table.CreateDataSet();
    table.Append();
    QCOMPARE(table.field(QStringLiteral("POPPort")).toInt(), 110);
    QCOMPARE(table.field(QStringLiteral("SMTPPort")).toInt(), 25);
    QCOMPARE(table.field(QStringLiteral("SMTPType")).toString(), QStringLiteral("Simple Login"));
    for (const char *empty :
         {"AccountName", "POPServer", "POPAccount", "POPPassword", "EMailAddress", "SMTPServer",
          "SMTPAccount", "SMTPPassword", "LastUpdated"})
        QVERIFY2(table.field(QString::fromLatin1(empty)).toString().isEmpty(), empty);
}

// An empty or all-blank typed password keeps what is stored; any other is scrambled whole, blanks
// included, and since the scrambler drops spaces " ab " reads back as "ab". The stored columns
// hold the clear values after unscrambling.
void TestMailAccounts::beforePostScramblesOnlyPasswordsThatAreNotBlank_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("storedPop"); // clear, after reading back
    QTest::addColumn<QString>("storedSmtp");

    QTest::newRow("both new") << "new#1"
                              << "new#2"
                              << "new#1"
                              << "new#2";
    QTest::newRow("empty keeps the stored") << ""
                                            << "new#2"
                                            << "old-pop"
                                            << "new#2";
    QTest::newRow("blanks keep the stored") << "   "
                                            << "\t"
                                            << "old-pop"
                                            << "old-smtp";
    QTest::newRow("untrimmed is scrambled whole") << " ab "
                                                  << "x"
                                                  << "ab"
                                                  << "x";
}

// The account is first posted with old-pop and old-smtp, then posted again through applyBeforePost
// with the row's typed values and a fixed time, which must also land in LastUpdated exactly as
// lastUpdatedText formats it.
void TestMailAccounts::beforePostScramblesOnlyPasswordsThatAreNotBlank()
{
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    QFETCH(QString, storedPop);
    QFETCH(QString, storedSmtp);
    const PasswordTables tables;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("a"), QStringLiteral("None"), QStringLiteral("old-pop"),
                  QStringLiteral("old-smtp"), tables);
    // A fixed time makes the expected LastUpdated text the same on every run.
    const QDateTime now(QDate(2016, 1, 5), QTime(9, 7, 3));
    // The hook is installed only after appendAccount, so the first Post stores the old passwords
    // untouched and only the Edit and Post below go through the record rules.
    table.onBeforePost = [&](Table &t) {
        AccountRecord::applyBeforePost(t, tables, pop, smtp, now);
    };
    table.Edit();
    table.Post();
    QCOMPARE(tables.UnConvertPassword(table.field(QStringLiteral("POPPassword")).toString()),
             storedPop);
    QCOMPARE(tables.UnConvertPassword(table.field(QStringLiteral("SMTPPassword")).toString()),
             storedSmtp);
    QCOMPARE(table.field(QStringLiteral("LastUpdated")).toString(),
             AccountRecord::lastUpdatedText(now));
}

// A stored password takes at most 20 characters: 20 typed fit and 21 are refused. Twenty k's and a
// space also fit, because the scrambler drops the space, so the limit is expected to apply to the
// stored form, not to what was typed.
void TestMailAccounts::passwordLongerThanItsFieldIsRefusedWithoutShowingIt_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("refusedField"); // empty when both fit

    const QString twenty(20, QLatin1Char('k'));
    QTest::newRow("20 fit") << twenty << twenty << "";
    QTest::newRow("21 POP") << twenty + "q"
                            << "x"
                            << "POPPassword";
    QTest::newRow("21 SMTP") << "x" << twenty + "q"
                             << "SMTPPassword";
    QTest::newRow("21 with a dropped space fit") << twenty + " "
                                                 << "x"
                                                 << "";
}

// A password that does not fit must make Post throw TableError, whose message names the field but
// shows neither the first ten typed characters nor the first ten scrambled ones. When both fit,
// Post returns normally and the row must expect no refusal.
void TestMailAccounts::passwordLongerThanItsFieldIsRefusedWithoutShowingIt()
{
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    QFETCH(QString, refusedField);
    const PasswordTables tables;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("a"), QStringLiteral("None"), QStringLiteral("old"),
                  QStringLiteral("old"), tables);
    table.onBeforePost = [&](Table &t) {
        AccountRecord::applyBeforePost(t, tables, pop, smtp, QDateTime::currentDateTime());
    };
    table.Edit();
    try {
        table.Post();
        QVERIFY2(refusedField.isEmpty(), "a password that does not fit was stored");
    } catch (const TableError &error) {
        QVERIFY2(!refusedField.isEmpty(), qPrintable(error.message()));
        QVERIFY2(error.message().contains(refusedField), qPrintable(error.message()));
        for (const QString &secret : {pop, smtp}) {
            QVERIFY(!error.message().contains(secret.left(10)));
            QVERIFY(!error.message().contains(tables.ConvertPassword(secret).left(10)));
        }
        // After the refusal the table is still in Edit: the record was neither posted nor stored
        // with a shortened password.
        QCOMPARE(table.state(), Table::State::Edit); // nothing posted, nothing cut
    }
}

// lastUpdatedText must fit the 24-character LastUpdated field under three locales whose date and
// time formats differ, and must still show the minutes.
void TestMailAccounts::lastUpdatedFitsItsField()
{
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German), QLocale(QLocale::Japanese)}) {
        QLocale::setDefault(locale);
        const QDateTime now(QDate(2026, 12, 13), QTime(23, 59, 58));
        const QString text = AccountRecord::lastUpdatedText(now);
        QVERIFY2(text.size() <= 24, qPrintable(text));
        // The seconds are 58 and the minutes 59, and no other part of the value has the digits 59
        // side by side, so finding "59" shows that the minutes are in the text.
        QVERIFY2(text.contains(QStringLiteral("59")), qPrintable(text));
    }
    // The default locale is put back so later tests format with the system locale.
    QLocale::setDefault(QLocale::system());
}

// Only the first lowercase "pop" is replaced with "smtp", wherever it stands; capitals do not
// count, and a name without "pop" derives nothing, written here as an empty expected value.
void TestMailAccounts::smtpServerDerivation_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp"); // empty: nothing derived

    QTest::newRow("pop. in front") << "pop.example.org"
                                   << "smtp.example.org";
    QTest::newRow("pop3 inside") << "mail.pop3.example"
                                 << "mail.smtp3.example";
    QTest::newRow("capitals only") << "POP.EXAMPLE"
                                   << "";
    QTest::newRow("the first pop only") << "pop.pop.example"
                                        << "smtp.pop.example";
    QTest::newRow("no pop") << "mail.example.org"
                            << "";
}

// value_or turns "nothing derived" into an empty string, so one comparison covers both kinds of
// row.
void TestMailAccounts::smtpServerDerivation()
{
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    const std::optional<QString> derived = AccountRecord::derivedSmtpServer(pop);
    QCOMPARE(derived.value_or(QString()), smtp);
}

// Blanks around a number are allowed; letters or an empty text give the fallback, here -1.
void TestMailAccounts::portText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("number") << "995" << 995;
    QTest::newRow("blanks around") << " 465 " << 465;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestMailAccounts::portText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(AccountRecord::portOr(text, -1), port);
}

// The settings message has 12 lines in a fixed order, starting with the "|##|" marker. Passwords
// go out in stored, scrambled form, and the SMTP password that was never stored gives an empty
// last line. LastUpdated is given a text of its own, and it must not be among the lines.
void TestMailAccounts::accountSettingsMessageLineByLine()
{
    const PasswordTables tables;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("work"), QStringLiteral("Simple Login"),
                  QStringLiteral("pw#1"), QString(), tables);
    // Edit lets LastUpdated change in the record buffer without a Post; accountSettingsLines reads
    // that buffer.
    table.Edit();
    table.setField(QStringLiteral("LastUpdated"), QStringLiteral("never sent"));

    const QStringList lines = AccountRecord::accountSettingsLines(table);
    const QStringList expected{QStringLiteral("|##|"),
                               QStringLiteral("work"),
                               QStringLiteral("pop.work.example"),
                               QStringLiteral("995"),
                               QStringLiteral("work-pop"),
                               tables.ConvertPassword(QStringLiteral("pw#1")),
                               QStringLiteral("work@example.org"),
                               QStringLiteral("smtp.work.example"),
                               QStringLiteral("465"),
                               QStringLiteral("Simple Login"),
                               QStringLiteral("work-smtp"),
                               QString()};
    QCOMPARE(lines.size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(lines.at(i), expected.at(i));

    // Each line ends with CRLF, so 12 lines give 12 CRLFs, a split on '\n' gives 13 parts counting
    // the empty tail, and the empty last line makes the stream end in "work-smtp\r\n\r\n". No
    // byte-order mark comes first, and the accented e becomes the single byte 0xE9, one byte per
    // character.
    const QByteArray stream = AccountRecord::accountSettingsStream(lines);
    QVERIFY(!stream.startsWith("\xEF\xBB\xBF"));
    QVERIFY(stream.endsWith("work-smtp\r\n\r\n"));
    QCOMPARE(stream.split('\n').size(), 13);
    QCOMPARE(stream.count("\r\n"), 12);
    QCOMPARE(AccountRecord::accountSettingsStream({QStringLiteral("caf\u00e9")}),
             QByteArray("caf\xE9\r\n"));
}

// Only the exact text "None" gives login kind 0; "Simple Login", an empty value and lowercase
// "none" all give 1.
void TestMailAccounts::selectingAnAccount_data()
{
    QTest::addColumn<QVariant>("smtpType");
    QTest::addColumn<int>("loginKind");
    QTest::newRow("None") << QVariant(QStringLiteral("None")) << 0;
    QTest::newRow("Simple Login") << QVariant(QStringLiteral("Simple Login")) << 1;
    QTest::newRow("empty") << QVariant(QString()) << 1;
    QTest::newRow("other text") << QVariant(QStringLiteral("none")) << 1;
}

// Account b is appended first, so selecting a must find it by name rather than take the first
// record. Passwords scrambled with the session's own tables must come back clear, and
// senderChanged fires once, carrying a's address.
void TestMailAccounts::selectingAnAccount()
{
    QFETCH(QVariant, smtpType);
    QFETCH(int, loginKind);
    MailSession session;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("b"), QStringLiteral("None"), QStringLiteral("bpw"),
                  QStringLiteral("bsmtp"), session.passwordTables());
    appendAccount(table, QStringLiteral("a"), smtpType, QStringLiteral("apw"),
                  QStringLiteral("asmtp"), session.passwordTables());
    QSignalSpy sender(&session, &MailSession::senderChanged);

    QVERIFY(session.SelectMailAccount(table, QStringLiteral("a")));
    const MailAccount &a = session.account();
    QCOMPARE(a.popServer, QStringLiteral("pop.a.example"));
    QCOMPARE(a.popPort, 995);
    QCOMPARE(a.popUser, QStringLiteral("a-pop"));
    QCOMPARE(a.popPassword, QStringLiteral("apw"));
    QCOMPARE(a.smtpServer, QStringLiteral("smtp.a.example"));
    QCOMPARE(a.smtpPort, 465);
    QCOMPARE(a.smtpUser, QStringLiteral("a-smtp"));
    QCOMPARE(a.smtpPassword, QStringLiteral("asmtp"));
    QCOMPARE(a.loginKind, loginKind);
    QCOMPARE(sender.size(), 1);
    QCOMPARE(sender.at(0).at(0).toString(), QStringLiteral("a@example.org"));
}

// A name that matches only when case is ignored is not found: SelectMailAccount returns false and
// sets the login kind to 1, while the rest of the account chosen before, passwords included, stays
// and no senderChanged is sent.
void TestMailAccounts::accountNotFoundChangesOnlyTheLoginKind()
{
    MailSession session;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("a"), QStringLiteral("None"), QStringLiteral("apw"),
                  QStringLiteral("asmtp"), session.passwordTables());
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("a")));
    QCOMPARE(session.account().loginKind, 0);
    QSignalSpy sender(&session, &MailSession::senderChanged);

    QVERIFY(!session.SelectMailAccount(table, QStringLiteral("A"))); // exact match only
    QCOMPARE(session.account().loginKind, 1);
    QCOMPARE(session.account().popServer, QStringLiteral("pop.a.example"));
    QCOMPARE(session.account().popPassword, QStringLiteral("apw"));
    QCOMPARE(sender.size(), 0);
}

// Account b was stored without passwords: chosen after a, it must not log in with a's.
void TestMailAccounts::anAccountStoredWithoutPasswordsUsesNone()
{
    MailSession session;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("a"), QStringLiteral("Simple Login"), QStringLiteral("apw"),
                  QStringLiteral("asmtp"), session.passwordTables());
    appendAccount(table, QStringLiteral("b"), QStringLiteral("Simple Login"), QString(), QString(),
                  session.passwordTables());
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("a")));
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("b")));
    QCOMPARE(session.account().popServer, QStringLiteral("pop.b.example"));
    // Switching to an account with no stored passwords empties them instead of keeping a's, and
    // each login problem names b's user on that server.
    QCOMPARE(session.account().popPassword, QString());
    QCOMPARE(session.account().smtpPassword, QString());
    QVERIFY(session.popLoginProblem().contains(QStringLiteral("b-pop")));
    QVERIFY(session.smtpLoginProblem().contains(QStringLiteral("b-smtp")));
    // Back to a: its own passwords again.
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("a")));
    QCOMPARE(session.account().popPassword, QStringLiteral("apw"));
    QCOMPARE(session.account().smtpPassword, QStringLiteral("asmtp"));
}

// A POP3 problem is expected whenever the POP3 password is empty; an SMTP problem only when the
// login kind is 1, an SMTP user is set and its password is empty.
void TestMailAccounts::aMissingPasswordIsNamedBeforeAnyLogin_data()
{
    QTest::addColumn<QString>("popPassword");
    QTest::addColumn<QString>("smtpUser");
    QTest::addColumn<QString>("smtpPassword");
    QTest::addColumn<int>("loginKind");
    QTest::addColumn<bool>("popProblem");
    QTest::addColumn<bool>("smtpProblem");
    QTest::newRow("both set") << "p"
                              << "u"
                              << "s" << 1 << false << false;
    QTest::newRow("no POP3 password") << ""
                                      << "u"
                                      << "s" << 1 << true << false;
    QTest::newRow("no SMTP password") << "p"
                                      << "u"
                                      << "" << 1 << false << true;
    QTest::newRow("no SMTP password, no login") << "p"
                                                << "u"
                                                << "" << 0 << false << false;
    QTest::newRow("no SMTP password, no user") << "p"
                                               << ""
                                               << "" << 1 << false << false;
}

// The values go straight to useAccount, without a table. The POP3 server has blanks around it, and
// the expected message names it without them.
void TestMailAccounts::aMissingPasswordIsNamedBeforeAnyLogin()
{
    QFETCH(QString, popPassword);
    QFETCH(QString, smtpUser);
    QFETCH(QString, smtpPassword);
    QFETCH(int, loginKind);
    QFETCH(bool, popProblem);
    QFETCH(bool, smtpProblem);
    MailAccount values;
    values.popServer = QStringLiteral(" pop.example.org ");
    values.popUser = QStringLiteral("ann");
    values.popPassword = popPassword;
    values.smtpServer = QStringLiteral("smtp.example.org");
    values.smtpUser = smtpUser;
    values.smtpPassword = smtpPassword;
    values.loginKind = loginKind;
    MailSession session;
    session.useAccount(values, QString());
    QCOMPARE(!session.popLoginProblem().isEmpty(), popProblem);
    QCOMPARE(!session.smtpLoginProblem().isEmpty(), smtpProblem);
    if (popProblem)
        QCOMPARE(session.popLoginProblem(),
                 QStringLiteral("No POP3 password is set for the user \"ann\" on pop.example.org: "
                                "enter it in the mail setup (Setup), then press Save or OK."));
    if (smtpProblem)
        QVERIFY(session.smtpLoginProblem().contains(QStringLiteral("\"u\" on smtp.example.org")));
}

// Names with list, quote, path, key and non-Latin characters, and one with blanks around it, must
// be stored and found again exactly as written.
void TestMailAccounts::clearLoginIsAllowedByExactAccountName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Home");
    QTest::newRow("list and key characters") << QStringLiteral("a, \"b\"; c/d\\e=f");
    QTest::newRow("blanks around") << QStringLiteral(" Work ");
    QTest::newRow("not Latin") << QStringLiteral("Почта 家");
}

// TestRoot gives a fresh directory, so the first allows finds no Settings.ini yet, and setAllowed
// returns an empty string on success. A second reader must see both names, another spelling must
// not match, the file must give no rights to group or others, clearing one name must leave the
// other, and a foreign key in the file must survive a rewrite.
void TestMailAccounts::clearLoginIsAllowedByExactAccountName()
{
    QFETCH(QString, name);
    const TestRoot root;
    const ClearLoginAccounts accounts(root.path());
    QVERIFY(!accounts.allows(name)); // not even a settings file yet
    QCOMPARE(accounts.setAllowed(QStringLiteral("Other"), true), QString());
    QCOMPARE(accounts.setAllowed(name, true), QString());
    // A new reader of the same file: nothing is kept in memory.
    const ClearLoginAccounts again(root.path());
    QVERIFY(again.allows(name));
    QVERIFY(again.allows(QStringLiteral("Other")));
    // Trimming, upper-casing and then adding "x" yields a name that differs from every row, even
    // one already trimmed and in capitals.
    QVERIFY(!again.allows(name.trimmed().toUpper() + QStringLiteral("x")));
    QVERIFY(!again.allows(QString()));
    const QString settings = root.file(QStringLiteral("Settings.ini"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(settings) & others, QFile::Permissions());
    QCOMPARE(again.setAllowed(name, false), QString());
    QVERIFY(!ClearLoginAccounts(root.path()).allows(name));
    QVERIFY(ClearLoginAccounts(root.path()).allows(QStringLiteral("Other")));
    // Other settings in the same file are left as they were.
    QSettings ini(settings, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Mail/CaFile"), QStringLiteral("/tmp/ca.pem"));
    ini.sync();
    QCOMPARE(again.setAllowed(name, true), QString());
    QCOMPARE(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("Mail/CaFile")),
             QVariant(QStringLiteral("/tmp/ca.pem")));
}

// The allowance is written under the current directory, which the TestRoot has made current, and
// the session is expected to find it there: b is allowed, a is not, and the flag follows each
// selection.
void TestMailAccounts::selectingAnAccountBringsItsClearLoginAllowance()
{
    const TestRoot root;
    MailSession session;
    Table table(mailAccountFields());
    table.CreateDataSet();
    appendAccount(table, QStringLiteral("a"), QStringLiteral("None"), QStringLiteral("apw"),
                  QStringLiteral("asmtp"), session.passwordTables());
    appendAccount(table, QStringLiteral("b"), QStringLiteral("None"), QStringLiteral("bpw"),
                  QStringLiteral("bsmtp"), session.passwordTables());
    QCOMPARE(ClearLoginAccounts(QDir::currentPath()).setAllowed(QStringLiteral("b"), true),
             QString());
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("b")));
    QVERIFY(session.account().allowClearLogin);
    QCOMPARE(session.account().name, QStringLiteral("b"));
    QVERIFY(session.SelectMailAccount(table, QStringLiteral("a")));
    QVERIFY(!session.account().allowClearLogin);
}

QTEST_GUILESS_MAIN(TestMailAccounts)
#include "tst_mailaccounts.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The EMail tab's mode without a window: what each press of New/Send, Reply, Forward and
// Receive does to the mode, the kind of message, the button's caption and the mode label.
#include "mail/ComposeMode.h"

#include <QTest>

// Runs ComposeMode on its own, with no widgets, through sequences of user actions.
class TestComposeMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsInReceiveMode();
    void steps_data();
    void steps();
    void pressAsks_data();
    void pressAsks();
    void replyAndForwardRefillOnlyOutsideReceiveMode_data();
    void replyAndForwardRefillOnlyOutsideReceiveMode();
};

namespace {

// Plays a comma-separated list of steps: new/send (the button), ok (the send went through),
// reply, forward, receive, received.
void play(ComposeMode &mode, const QString &steps)
{
    // SkipEmptyParts lets an empty string play no steps at all.
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The word used for the New/Send button is "press"; its returned Press is ignored here.
        if (step == QLatin1String("press"))
            mode.pressSendButton();
        else if (step == QLatin1String("ok"))
            mode.sendSucceeded();
        else if (step == QLatin1String("reply"))
            mode.reply();
        else if (step == QLatin1String("forward"))
            mode.forward();
        else if (step == QLatin1String("receive"))
            mode.receive();
        else if (step == QLatin1String("received"))
            mode.received();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

void TestComposeMode::startsInReceiveMode()
{
    const ComposeMode mode;
    QCOMPARE(mode.modeText(), QStringLiteral("R"));
    QCOMPARE(mode.kindText(), QString());
    QCOMPARE(mode.buttonCaption(), QStringLiteral("New"));
    // "." is the caption only before anything happens; returning to receive mode later shows " -
    // Receive Mode - ".
    QCOMPARE(mode.caption(), QStringLiteral("."));
}

// Each row plays its steps on a fresh mode, then checks the mode letter, the kind letter, the
// button caption and the mode label.
void TestComposeMode::steps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");

    QTest::newRow("new") << "press"
                         << "N"
                         << ""
                         << "Send"
                         << " - Compose New - ";
    // A second press without "ok" is a send that failed: nothing changes.
    QTest::newRow("new, failed send") << "press,press"
                                      << "N"
                                      << ""
                                      << "Send"
                                      << " - Compose New - ";
    // Only a send press followed by "ok" moves a new message to S.
    QTest::newRow("new sent") << "press,press,ok"
                              << "S"
                              << ""
                              << "Send"
                              << " - New Message Sent - ";
    // From S a press returns to receive mode and the button reads "New" again.
    QTest::newRow("back to receive") << "press,press,ok,press"
                                     << "R"
                                     << ""
                                     << "New"
                                     << " - Receive Mode - ";
    QTest::newRow("reply") << "reply"
                           << "N"
                           << "R"
                           << "Send"
                           << " - Compose Reply - ";
    // After a reply is sent the mode letter is R, not S, while the button still reads "Send".
    QTest::newRow("reply sent") << "reply,press,ok"
                                << "R"
                                << "R"
                                << "Send"
                                << " - Reply Message Sent - ";
    // From that state a press starts a new message rather than returning to receive mode.
    QTest::newRow("after a reply, a new message") << "reply,press,ok,press"
                                                  << "N"
                                                  << ""
                                                  << "Send"
                                                  << " - Compose New - ";
    QTest::newRow("forward") << "forward"
                             << "N"
                             << "F"
                             << "Send"
                             << " - Forward Message - ";
    QTest::newRow("forward sent") << "forward,press,ok"
                                  << "R"
                                  << "F"
                                  << "Send"
                                  << " - Forward Message Sent - ";
    // Receiving while composing a reply drops the R kind but keeps mode N and the reply caption.
    QTest::newRow("receive clears the kind, not the mode") << "reply,receive"
                                                           << "N"
                                                           << ""
                                                           << "Send"
                                                           << " - Compose Reply - ";
    // With the kind gone, the send counts as a new message: mode S and the new-message caption.
    QTest::newRow("a reply interrupted by a receive is sent as a new message")
        << "reply,receive,press,ok"
        << "S"
        << ""
        << "Send"
        << " - New Message Sent - ";
    QTest::newRow("receive ended") << "receive,received"
                                   << "R"
                                   << ""
                                   << "New"
                                   << " - Receive Mode - ";
    // "ok" without a send does nothing, so the initial "." caption stays.
    QTest::newRow("a stray success changes nothing") << "ok"
                                                     << "R"
                                                     << ""
                                                     << "New"
                                                     << ".";
}

void TestComposeMode::steps()
{
    QFETCH(QString, steps);
    ComposeMode mode;
    play(mode, steps);
    QTEST(mode.modeText(), "mode");
    QTEST(mode.kindText(), "kind");
    QTEST(mode.buttonCaption(), "button");
    QTEST(mode.caption(), "caption");
}

// The expected Press is stored as int, so the column needs no meta-type for the enum.
void TestComposeMode::pressAsks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("asked");
    QTest::newRow("receive mode starts a message") << "" << int(ComposeMode::Press::StartNew);
    QTest::newRow("composing sends") << "press" << int(ComposeMode::Press::Send);
    QTest::newRow("composing a reply sends") << "reply" << int(ComposeMode::Press::Send);
    QTest::newRow("sent goes back") << "press,press,ok" << int(ComposeMode::Press::BackToReceive);
    // After a sent forward the mode letter is R, and a press starts a new message.
    QTest::newRow("after a forward was sent, a new message")
        << "forward,press,ok" << int(ComposeMode::Press::StartNew);
}

void TestComposeMode::pressAsks()
{
    QFETCH(QString, before);
    QFETCH(int, asked);
    ComposeMode mode;
    play(mode, before);
    QCOMPARE(int(mode.pressSendButton()), asked);
}

// Reply and Forward start a message in mode R, including after a sent reply, and not while
// composing or after a sent new message.
void TestComposeMode::replyAndForwardRefillOnlyOutsideReceiveMode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("starts");
    QTest::newRow("receive mode") << "" << true;
    QTest::newRow("composing") << "press" << false;
    QTest::newRow("sent") << "press,press,ok" << false;
    QTest::newRow("after a reply was sent") << "reply,press,ok" << true;
}

void TestComposeMode::replyAndForwardRefillOnlyOutsideReceiveMode()
{
    QFETCH(QString, before);
    QFETCH(bool, starts);
    // Each row runs twice, once with reply and once with forward, each on a fresh mode.
    for (const bool isReply : {true, false}) {
        ComposeMode mode;
        play(mode, before);
        const QString modeBefore = mode.modeText();
        const QString kindBefore = mode.kindText();
        const QString captionBefore = mode.caption();
        const ComposeMode::Start start = isReply ? mode.reply() : mode.forward();
        QCOMPARE(start == ComposeMode::Start::StartMessage, starts);
        if (starts) {
            QCOMPARE(mode.modeText(), QStringLiteral("N"));
            QCOMPARE(mode.kindText(), isReply ? QStringLiteral("R") : QStringLiteral("F"));
        } else {
            // A refused start must leave mode, kind and caption exactly as they were.
            QCOMPARE(mode.modeText(), modeBefore);
            QCOMPARE(mode.kindText(), kindBefore);
            QCOMPARE(mode.caption(), captionBefore);
        }
    }
}

QTEST_APPLESS_MAIN(TestComposeMode)
#include "tst_composemode.moc"

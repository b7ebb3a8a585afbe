// SPDX-License-Identifier: GPL-3.0-or-later
// The guard between signals and handlers: what a handler throws is reported once and never
// leaves the emitting signal; what the handler takes of the signal's arguments reaches it.
#include "ScriptedDialogs.h"

#include "platform/services/HandlerGuard.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Emits two arguments, so one signal can drive handlers that take both of them, only the first, or
// none.
class Sender : public QObject
{
    Q_OBJECT

signals:
    void fired(int value, const QString &text);
};

// Receiver for the guarded handlers and the context object of every connection. Its public members
// record what each handler was given, so a test can read them after emitting.
class Window : public QWidget
{
public:
    QList<int> values;
    QStringList texts;
    int calls = 0;

    void takeBoth(int value, const QString &text)
    {
        values.append(value);
        texts.append(text);
    }
    void takeNone() { ++calls; }
    // Takes only the first of fired's two arguments. The value goes into the message, so with 3
    // emitted the report must read "handler failed at 3".
    void throwStd(int value)
    {
        throw std::runtime_error("handler failed at " + std::to_string(value));
    }
    // Throws an int, which is not a std::exception, so the guard has no message to show and the
    // report falls back to the general text in the second data row.
    void throwOther() { throw 42; }
};

} // namespace

class TestHandlerGuard : public QObject
{
    Q_OBJECT

private slots:
    void argumentsReachTheHandler()
    {
        ScriptedDialogs dialogs;
        Sender sender;
        Window window;
        connect(&sender, &Sender::fired, &window, guarded(&window, &Window::takeBoth));
        // takeNone takes none of the signal's arguments; each emit must still call it once.
        connect(&sender, &Sender::fired, &window, guarded(&window, &Window::takeNone));
        emit sender.fired(7, QStringLiteral("seven"));
        emit sender.fired(8, QStringLiteral("eight"));
        QCOMPARE(window.values, QList<int>({7, 8}));
        QCOMPARE(window.texts, QStringList({"seven", "eight"}));
        QCOMPARE(window.calls, 2);
        // ScriptedDialogs collects what would have been shown as errors; handlers that do not
        // throw must leave it empty.
        QVERIFY(dialogs.errors.isEmpty());
    }

    void thrownErrorIsReportedOnceAndStaysInside_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("report");
        QTest::newRow("std::exception") << true << "handler failed at 3";
        QTest::newRow("anything else") << false << "An unexpected error occurred.";
    }
    void thrownErrorIsReportedOnceAndStaysInside()
    {
        QFETCH(bool, standard);
        QFETCH(QString, report);
        ScriptedDialogs dialogs;
        Sender sender;
        Window window;
        if (standard)
            connect(&sender, &Sender::fired, &window, guarded(&window, &Window::throwStd));
        else
            connect(&sender, &Sender::fired, &window, guarded(&window, &Window::throwOther));
        // Connected after the failing one: the signal goes on to it.
        connect(&sender, &Sender::fired, &window, guarded(&window, &Window::takeNone));
        // Any exception escaping the emit would land in this catch, so reaching QCOMPARE shows the
        // guard kept it inside the slot.
        try {
            emit sender.fired(3, QString());
        } catch (...) {
            QFAIL("the handler's error left the signal");
        }
        // Exactly one entry: the error is reported once per throw, not again by the later handler
        // or the signal.
        QCOMPARE(dialogs.errors, QStringList{report});
        // takeNone ran after the throwing handler, so a throw does not stop the slots connected
        // after it.
        QCOMPARE(window.calls, 1);
    }
};

QTEST_MAIN(TestHandlerGuard)
#include "tst_handlerguard.moc"

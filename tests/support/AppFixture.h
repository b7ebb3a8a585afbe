// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for driving the real program: the application object, scripted services and a
// running set of windows in a temporary root folder.
#pragma once

#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"
#include "platform/services/SystemServices.h"

#include <QQueue>
#include <QTest>

#include <memory>

class FixedClock : public Clock
{
public:
    FixedClock() { setAppClock(this); }
    ~FixedClock() override { setAppClock(nullptr); }
    QDateTime now() const override { return current; }
    QDateTime current{QDate(2016, 1, 5), QTime(9, 7, 3)};
};

class ScriptedRandom : public RandomSource
{
public:
    ScriptedRandom() { setAppRandom(this); }
    ~ScriptedRandom() override { setAppRandom(nullptr); }
    int upTo(int highest) override
    {
        asked.append(highest);
        return answers.isEmpty() ? 0 : answers.dequeue();
    }
    QQueue<int> answers;
    QList<int> asked;
};

// One run of the program in the current folder: create, show, and finish as the program does.
class RunningApp
{
public:
    RunningApp() : windows(std::make_unique<AppWindows>()) {}
    ~RunningApp() { stop(); }

    TCorvanoPro1 *start()
    {
        windows->create();
        windows->showMain();
        return AppWindows::mainWindow();
    }
    // Closes the main window (recording the placement) and writes the tables back.
    void stop()
    {
        if (!windows)
            return;
        if (TCorvanoPro1 *main = AppWindows::mainWindow(); main && main->isVisible())
            main->close();
        windows->finish();
        windows.reset();
    }
    std::unique_ptr<AppWindows> windows;
};

#define CORVANO_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        CorvanoApplication app(argc, argv);                                                        \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

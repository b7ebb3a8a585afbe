// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for driving the real program: the application object, scripted services and a
// running set of windows in a temporary root folder.
#pragma once

#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"
#include "platform/services/SystemServices.h"

#include <QDir>
#include <QQueue>
#include <QSettings>
#include <QTest>
#include <QUdpSocket>

#include <memory>

#include <dlfcn.h>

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

// Keeps the link of a program started in root on loopback, on a discovery port nobody on this
// host uses right now, so that tests running side by side do not find each other; settings a
// test wrote itself stay. Returns the discovery port.
inline quint16 pointLinkAtLoopback(const QString &root)
{
    QSettings settings(QDir(root).filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
    const QString addresses = QStringLiteral("Link/DiscoveryAddresses");
    const QString port = QStringLiteral("Link/DiscoveryPort");
    if (settings.value(addresses).toString().isEmpty())
        settings.setValue(addresses, QStringLiteral("127.255.255.255"));
    if (!settings.contains(port)) {
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        settings.setValue(port, probe.localPort());
    }
    return quint16(settings.value(port).toUInt());
}

// One run of the program in the current folder: create, show, and finish as the program does.
class RunningApp
{
public:
    RunningApp() : windows(std::make_unique<AppWindows>()) {}
    ~RunningApp() { stop(); }

    // Returns once the main window is on screen and what follows its first frame has run.
    TCorvanoPro1 *start()
    {
        discoveryPort = pointLinkAtLoopback(QDir::currentPath());
        windows->create();
        windows->showMain();
        TCorvanoPro1 *main = AppWindows::mainWindow();
        if (QTest::qWaitForWindowExposed(main))
            QCoreApplication::sendPostedEvents();
        return main;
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
    quint16 discoveryPort = 0;
};

// Mesa unloads its driver when the last GL context goes, before the leak check at exit; the
// driver's own allocations then show as "unknown module" and escape lsan.supp. Loading it once
// up front with RTLD_NODELETE keeps it resident, so Mesa's later load finds the same image.
inline void pinGlDriver()
{
    for (const char *driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                               "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
}

#define CORVANO_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        pinGlDriver();                                                                             \
        CorvanoApplication app(argc, argv);                                                        \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

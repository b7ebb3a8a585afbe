// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppWindows.h"

#include "core/CorvanoProM.h"
#include "help/HelpWin.h"
#include "help/QuikStart.h"
#include "mail/EMailSetup.h"
#include "mail/MailSession.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"
#include "player/CorvanoM.h"
#include "sharing/ShareSession.h"
#include "slideshows/EventHook.h"
#include "slideshows/SlideShowSession.h"

#include <QApplication>
#include <QShowEvent>

namespace {
AppWindows *g_windows = nullptr;
}

AppWindows::AppWindows()
{
    g_windows = this;
}

AppWindows::~AppWindows()
{
    // Secondary windows first: they may still look at the main window while closing.
    m_quikStart.reset();
    m_help.reset();
    m_mailSetup.reset();
    m_player.reset();
    m_main.reset();
    m_mailSession.reset();
    m_share.reset();
    m_session.reset();
    if (g_windows == this)
        g_windows = nullptr;
}

void AppWindows::create()
{
    m_session = std::make_unique<SlideShowSession>();
    m_mailSession = std::make_unique<MailSession>();
    m_share = std::make_unique<ShareSession>(*m_session);
    m_main = std::make_unique<TCorvanoPro1>(*m_session, *m_share, *m_mailSession);
    m_main->FormCreate();
    m_player = std::make_unique<TCorvano1>(*m_session);
    m_mailSetup = std::make_unique<TEMailSet1>(*m_mailSession);
    m_help = std::make_unique<THelpWin1>(m_player->pos());
    m_quikStart = std::make_unique<TQuikStart1>();
    connectWindows();
}

void AppWindows::connectWindows()
{
    TCorvanoPro1 *main = m_main.get();
    QObject::connect(main, &TCorvanoPro1::helpRequested, m_help.get(), &THelpWin1::showForTab);
    QObject::connect(main, &TCorvanoPro1::quickStartDue, m_quikStart.get(), &QWidget::show);
    // The setup window opens beside the main window, which stays usable.
    TEMailSet1 *setup = m_mailSetup.get();
    QObject::connect(main, &TCorvanoPro1::mailSetupRequested, setup, [setup] {
        setup->show();
        setup->raise();
        setup->activateWindow();
    });
    QObject::connect(setup, &TEMailSet1::helpRequested, main, &TCorvanoPro1::VHelpBtnClick);
    // The setup window's Send hands the account settings to the main window, which names the
    // chosen peer before they go; its status line reports how the send ended.
    QObject::connect(setup, &TEMailSet1::accountSettingsReady, main,
                     guarded(main, &TCorvanoPro1::sendAccountSettings));
    // The player opens beside the main window when that stands near the screen's top left.
    new EventHook(m_player.get(), QEvent::Show, [this, main](QEvent *event) {
        if (event->spontaneous())
            return false;
        int top = 100, left = 500;
        if (main->x() < 400)
            left = main->x() + main->width() + 12;
        if (main->y() < 300)
            top = main->y() + 50;
        m_player->move(left, top);
        return false;
    });
}

void AppWindows::showMain()
{
    QObject::connect(m_main.get(), &TCorvanoPro1::closed, qApp, &QCoreApplication::quit);
    m_main->show();
}

void AppWindows::finish()
{
    if (!m_main)
        return;
    QStringList failures;
    // The setup window's accounts first: what it posted reaches the file as the program ends.
    try {
        if (m_mailSetup)
            m_mailSetup->ClientDataSet10.Close();
    } catch (const std::exception &error) {
        failures.append(QString::fromUtf8(error.what()));
    }
    failures += m_main->CloseTables();
    if (!failures.isEmpty())
        dialogs().errorReport(nullptr, failures.join(QLatin1Char('\n')));
}

SlideShowSession *AppWindows::session()
{
    return g_windows ? g_windows->m_session.get() : nullptr;
}

MailSession *AppWindows::mailSession()
{
    return g_windows ? g_windows->m_mailSession.get() : nullptr;
}

ShareSession *AppWindows::shareSession()
{
    return g_windows ? g_windows->m_share.get() : nullptr;
}

TCorvanoPro1 *AppWindows::mainWindow()
{
    return g_windows ? g_windows->m_main.get() : nullptr;
}

TCorvano1 *AppWindows::player()
{
    return g_windows ? g_windows->m_player.get() : nullptr;
}

TEMailSet1 *AppWindows::mailSetup()
{
    return g_windows ? g_windows->m_mailSetup.get() : nullptr;
}

THelpWin1 *AppWindows::helpWin()
{
    return g_windows ? g_windows->m_help.get() : nullptr;
}

TQuikStart1 *AppWindows::quikStart()
{
    return g_windows ? g_windows->m_quikStart.get() : nullptr;
}

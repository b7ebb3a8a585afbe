// SPDX-License-Identifier: GPL-3.0-or-later
// The five windows of the program and the session they share: created once in a fixed order
// and wired to each other here, so that no window needs another.
#pragma once

#include <memory>

class MailSession;
class ShareSession;
class SlideShowSession;
class TCorvanoPro1;
class TCorvano1;
class TEMailSet1;
class THelpWin1;
class TQuikStart1;

class AppWindows
{
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;

    // Creates main window, player, mail setup, help and quick start, in that order, each running
    // its creation handler. Throws when start-up cannot go on; the tables are then not written.
    void create();
    // Shows the main window; its first showing runs the first-show sequence. The application
    // quits when the main window closes.
    void showMain();
    // Writes every open table back to its file; reports a failure once.
    void finish();

    // The session and windows of the running program; null before they are created.
    static SlideShowSession *session();
    static MailSession *mailSession();
    static ShareSession *shareSession();
    static TCorvanoPro1 *mainWindow();
    static TCorvano1 *player();
    static TEMailSet1 *mailSetup();
    static THelpWin1 *helpWin();
    static TQuikStart1 *quikStart();

private:
    void connectWindows();

    std::unique_ptr<SlideShowSession> m_session;
    std::unique_ptr<MailSession> m_mailSession;
    // The link to other copies: the main window's Share tab and the mail setup window use it.
    std::unique_ptr<ShareSession> m_share;
    std::unique_ptr<TCorvanoPro1> m_main;
    std::unique_ptr<TCorvano1> m_player;
    std::unique_ptr<TEMailSet1> m_mailSetup;
    std::unique_ptr<THelpWin1> m_help;
    std::unique_ptr<TQuikStart1> m_quikStart;
};

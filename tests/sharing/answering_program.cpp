// SPDX-License-Identifier: GPL-3.0-or-later
// The program, started as main() starts it, in the current folder, with a person who answers Yes
// to every question and OK to everything else: for tests that kill it in the middle of work that
// only begins after a question. Each question and report goes to stdout as a line
// ("ask <text>", "error <text>", ...), so the test can follow it.
#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "platform/services/Dialogs.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

void say(const char *kind, const QString &text)
{
    std::fprintf(stdout, "%s %s\n", kind, qPrintable(QString(text).replace(u'\n', u' ')));
    std::fflush(stdout);
}

class YesDialogs : public Dialogs
{
public:
    std::optional<QStringList> openFiles(QWidget *, const FileDialogRequest &request) override
    {
        say("open", request.title);
        return std::nullopt;
    }
    std::optional<QString> saveFile(QWidget *, const FileDialogRequest &request) override
    {
        say("save", request.title);
        return std::nullopt;
    }
    int lastFilterIndex() const override { return 0; }
    std::optional<QString> chooseFolder(QWidget *, const QString &title, const QString &) override
    {
        say("folder", title);
        return std::nullopt;
    }
    bool ask(QWidget *, const QString &text) override
    {
        say("ask", text);
        return true;
    }
    void notice(QWidget *, const QString &text) override { say("notice", text); }
    void message(QWidget *, const QString &text) override { say("message", text); }
    void errorReport(QWidget *, const QString &text) override { say("error", text); }
    void about(QWidget *, const QString &title, const QString &) override { say("about", title); }
};

} // namespace

int main(int argc, char **argv)
{
    ::umask(077);
    CorvanoApplication app(argc, argv);
    YesDialogs yes;
    setDialogs(&yes);
    AppWindows windows;
    windows.create();
    windows.showMain();
    say("shown", QString());
    const int result = app.exec();
    windows.finish();
    setDialogs(nullptr);
    return result;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "platform/services/Dialogs.h"

#include <exception>

int main(int argc, char **argv)
{
    CorvanoApplication app(argc, argv);
    AppWindows windows;
    try {
        windows.create();
    } catch (const std::exception &error) {
        dialogs().errorReport(nullptr, QString::fromUtf8(error.what()));
        return 1;
    }
    windows.showMain();
    const int result = app.exec();
    windows.finish();
    return result;
}

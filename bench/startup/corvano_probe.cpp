// SPDX-License-Identifier: GPL-3.0-or-later
// Starts Corvano Pro exactly as the program does and reports when its main window is shown.
#include "ExposureSignal.h"

#include "core/AppWindows.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"

int main(int argc, char **argv)
{
    CorvanoApplication app(argc, argv);
    AppWindows windows;
    windows.create();
    windows.showMain();
    reportWhenExposed(AppWindows::mainWindow());
    const int result = app.exec();
    windows.finish();
    return result;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The anchor of the start-up benchmark: a minimal Qt Widgets program that shows one window.
#include "ExposureSignal.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(494, 784);
    window.show();
    reportWhenExposed(&window);
    return app.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: any error that escapes an event handler is reported here, once.
#pragma once

#include <QApplication>

class CorvanoApplication : public QApplication
{
    Q_OBJECT

public:
    CorvanoApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

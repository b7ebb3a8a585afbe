// SPDX-License-Identifier: GPL-3.0-or-later
// What a cloud service's page needs of its connector to sign in through the browser.
#pragma once

#include <QObject>
#include <QString>

class CloudSignIn : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the service's sign-in page in the system browser; ends in accessTokenReceived or
    // authorizationFailed.
    virtual void authorize() = 0;
    // Gives up a running authorisation: the listener stops and a late answer is ignored.
    virtual void cancelAuthorization() = 0;
    // The loopback port the browser's answer is awaited on (the setting until listening).
    virtual quint16 listeningPort() const = 0;

Q_SIGNALS:
    void accessTokenReceived();
    void authorizationFailed(const QString &error);
};

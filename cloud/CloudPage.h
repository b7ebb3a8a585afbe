// SPDX-License-Identifier: GPL-3.0-or-later
// What the Google Photos and Flickr pages of the Share tab have in common, without a widget:
// the Connect button's text, whether Upload and Download are usable, whether a call is out, and
// the authorisation in the browser. Failures travel as the failed signal's text.
#pragma once

#include "cloud/CloudCall.h"

#include <QImage>
#include <QObject>
#include <QString>

class CloudSignIn;

class CloudPage : public QObject
{
    Q_OBJECT

public:
    // The Connect button's texts: before connecting, once connected from stored tokens or while
    // the browser is asked, and once the browser's answer has connected.
    static const QString ConnectText;
    static const QString StoredText;
    static const QString AuthorizedText;

    // service names the service where the sign-in is shown.
    explicit CloudPage(const QString &service, QObject *parent = nullptr);

    QString connectText() const { return m_connectText; }
    bool transferEnabled() const { return m_transferEnabled; }
    bool isBusy() const { return m_calls > 0; }
    bool isAuthorizing() const { return m_authorizing; }
    // The person closed the authorisation window.
    void giveUpAuthorization();

    struct WorkFile
    {
        QString path;
        QString error;
    };
    // Writes picture as JPEG to folder + prefix + number + ".jpg".
    static WorkFile writeWorkFile(const QImage &picture, const QString &folder,
                                  const QString &prefix, int number);

Q_SIGNALS:
    void connectTextChanged(const QString &text);
    void transferEnabledChanged(bool enabled);
    void busyChanged(bool busy);
    // The browser shows the service's sign-in page; its answer is awaited on port.
    void authorizationStarted(const QString &service, quint16 port);
    // The authorisation is over, granted or not.
    void authorizationEnded();
    // A picture for the received-photo slot, with the name and the caption it comes with.
    void photoShown(const QImage &picture, const QString &name, const QString &caption);
    // Something the person asked for did not happen; text says what and why.
    void failed(const QString &text);

protected:
    void setConnectText(const QString &text);
    void setTransferEnabled(bool enabled);
    void beginCall();
    void endCall();
    void setAuthorizing(bool authorizing);
    // Asks for a sign-in in the browser; authorizationStarted follows unless it failed at once.
    void startAuthorization();
    // The stored tokens' verdict, at the end of a call: connected with them, a sign-in asked
    // for, or why not.
    void accessChecked(CloudAccess access, const QString &error);
    // The sign-in ended without access.
    void authorizationFailed(const QString &error);
    // Uploads and downloads become possible; the lists are read.
    void connected(const QString &text);
    void report(const QString &text) { emit failed(text); }

private:
    // The connector of the last connect; null before the first.
    virtual CloudSignIn *signIn() const = 0;
    // Reads the service's lists after connecting.
    virtual void loadLists() = 0;
    // The stored tokens were good (perhaps renewed) at connect.
    virtual void accessConfirmed() {}

    QString m_serviceName;
    QString m_connectText = ConnectText;
    bool m_transferEnabled = false;
    int m_calls = 0;
    bool m_authorizing = false;
};

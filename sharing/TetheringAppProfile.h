// SPDX-License-Identifier: GPL-3.0-or-later
// This instance's profile on the link: connects to remote profiles of paired managers, sends them
// whole streams with a description and hands on the streams they send. A send runs off the
// user-interface thread; its progress and its end arrive as signals on the profile's thread.
#pragma once

#include "sharing/TetheringTypes.h"

#include <QObject>
#include <functional>
#include <memory>

class LinkConnection;
class TetheringManager;

class TetheringAppProfile : public QObject
{
    Q_OBJECT
public:
    explicit TetheringAppProfile(TetheringManager &manager, QObject *parent = nullptr);
    ~TetheringAppProfile() override;

    QString Text() const;
    void setText(const QString &text);
    // Returns an error text, empty on success.
    QString setEnabled(bool enabled);
    bool isEnabled() const;

    bool Connect(const TetheringProfileInfo &profile);
    void Disconnect(const TetheringProfileInfo &profile);
    bool isSending() const;
    // Each starts one send and returns false, sending nothing, while another is running or when
    // the profile is not connected.
    bool SendStream(const TetheringProfileInfo &profile, const QString &description,
                    const QByteArray &stream);
    bool SendStream(const TetheringProfileInfo &profile, const QString &description,
                    const QString &fileName);
    // Stops the send running now; OnSendFinished follows with the reason. The peer keeps
    // nothing of the stream.
    void cancelSend();

signals:
    // Both arrive from the event loop, after the link's own code has returned, so a handler may
    // ask the person (a nested event loop) while connections come and go.
    void OnResourceReceived(const TetheringResource &resource);
    // A stream that arrived and was refused (too long, cut short, not ours); nothing is handed on.
    void OnResourceRefused(const QString &reason);
    // A stream for this profile is arriving; resource has no file yet, size is the announced
    // length. Emitted straight from the connection: handlers only show it.
    void OnReceiveProgress(const TetheringResource &resource, qint64 received);
    void OnSendProgress(qint64 sent, qint64 total);
    // error is empty when the whole stream reached the peer.
    void OnSendFinished(const QString &error);

public:
    // Unique per profile, made when the profile is made.
    QString Identifier() const;

private:
    friend class TetheringManager;
    void finishSend(const QString &error);
    // Hands a received stream to the handlers, then removes its file unless one moved it.
    void deliver(const TetheringResource &resource);
    // Starts one send to profile on a thread of its own; write puts the stream on the connection.
    bool beginSend(const TetheringProfileInfo &profile,
                   const std::function<void(LinkConnection *, const QString &target)> &write);
    struct Private;
    std::unique_ptr<Private> d;
};

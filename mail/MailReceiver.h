// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving mail for the EMail tab: one POP3 session at a time, run on a worker thread of its
// own. Every call is queued there in the order it was made; the answers arrive as signals on the
// thread that made the receiver. The session stays open after a listing until the next receive,
// close(), a failed retrieve or the receiver's end, so deletions are committed then; while it is
// idle, a NOOP now and then keeps it from ageing out.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

class MailReceiver : public QObject
{
    Q_OBJECT

public:
    explicit MailReceiver(QObject *parent = nullptr);
    ~MailReceiver() override; // ends the worker; an open session is quit (QUIT)

    // Closes an open session, connects, logs in, NOOP, STAT; then lists the newest
    // min(limit, count) messages in ascending number order: for each, TOP n 0 then RETR n, the
    // message read for its attachments while the next one is fetched.
    // Port 995 speaks TLS from the first byte; any other port upgrades with STLS before the
    // login, and a server that does not offer it gets no login (tlsNotOffered()) unless
    // server.clearLoginAllowed. An empty server.caFile means Settings Mail/CaFile.
    void receive(const MailServer &server, int limit);
    void retrieve(int number);    // RETR n on the open session
    void markDeleted(int number); // DELE n, committed when the session ends
    void close();                 // QUIT, if a session is open
    bool isBusy() const;          // a receive is listing
    bool isOpen() const;

    // The largest message accepted, in bytes; Settings Mail/MaxMessageBytes by default.
    void setMaxMessageBytes(qint64 bytes);
    // How long an idle connection is reused (the POP3 client's connection age); an open session
    // sends NOOP well within it.
    void setMaxIdleSeconds(int seconds);

Q_SIGNALS:
    void connected(bool encrypted);
    // The server offers no STLS, so the login was not sent and nothing is received; names the
    // server and the reason. Receiving again with server.clearLoginAllowed logs in plainly.
    void tlsNotOffered(const QString &message);
    void counted(int count); // STAT's answer (also 0)
    void headersListed(int number, const MailMessage &headers);
    // A message that gets no tile: its headers could not be read, or TOP was refused on a session
    // that goes on. The listing continues with the next number.
    void unlisted(int number, const QString &reason);
    // After RETR n while listing; false also when the retrieval failed.
    void attachmentsKnown(int number, bool hasAttachment);
    void listingFinished(); // after counted(), also when nothing was listed
    void retrieved(int number, const MailMessage &message);  // answer to retrieve()
    void retrieveFailed(int number, const QString &message); // the session is closed
    void deleted(int number);
    // connect/TLS/login/STAT/DELE, or a session lost while listing: names server and reason.
    void failed(const QString &message);
    void closed();

private:
    struct Worker;
    // Queues task on the worker thread.
    void post(std::function<void(Worker &)> task);

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread; tasks are queued to it
    std::shared_ptr<Worker> m_worker;
    std::shared_ptr<std::atomic<qint64>> m_cancelledAt;
    QString m_defaultCaFile;
    QTimer *m_keepAlive = nullptr; // runs while a session is open
    int m_receivesPending = 0;
    bool m_open = false;
};

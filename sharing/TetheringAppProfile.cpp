// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/TetheringAppProfile.h"

#include "platform/link/LinkConnection.h"
#include "sharing/TetheringManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUuid>

struct TetheringAppProfile::Private
{
    explicit Private(TetheringManager &owner) : manager(owner) {}

    TetheringManager &manager;
    QString identifier;
    QString text;
    bool enabled = false;
    // Identifiers of the remote profiles that Connect accepted. Disabling clears the set, and
    // beginSend refuses any profile that is not in it.
    QSet<QString> connected;   // profile identifiers
    QThread *thread = nullptr; // of the send running now
    QPointer<LinkConnection> send;
    // thread is cleared as soon as a send finishes, while that thread is still winding down. This
    // list keeps every such thread until it is joined, so the destructor can wait for all of them.
    QList<QThread *> threads; // every send thread that has not ended yet
};

TetheringAppProfile::TetheringAppProfile(TetheringManager &manager, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(manager))
{
    // A fresh random identifier for each object, so two profiles with equal text stay apart for
    // the manager and for peers.
    d->identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Registers with the manager, which advertises enabled profiles and routes received streams to
    // them. The destructor undoes this before anything else.
    manager.addProfile(this);
}

TetheringAppProfile::~TetheringAppProfile()
{
    d->manager.removeProfile(this);
    // The connection lives on the send thread, so close is queued there, and the destructor blocks
    // until it has run.
    if (d->send)
        QMetaObject::invokeMethod(d->send, &LinkConnection::close, Qt::BlockingQueuedConnection);
    // A finished send's thread may still be ending: its connection goes with it.
    for (QThread *thread : std::as_const(d->threads)) {
        // quit ends the thread's event loop and wait lets run delete its connection on that thread
        // before the thread object goes.
        thread->quit();
        thread->wait();
        delete thread;
    }
}

QString TetheringAppProfile::Identifier() const
{
    return d->identifier;
}

QString TetheringAppProfile::Text() const
{
    return d->text;
}

void TetheringAppProfile::setText(const QString &text)
{
    d->text = text;
}

QString TetheringAppProfile::setEnabled(bool enabled)
{
    d->enabled = enabled;
    // Disabling forgets every connection, so any send after re-enabling needs Connect again.
    if (!enabled)
        d->connected.clear();
    return {};
}

bool TetheringAppProfile::isEnabled() const
{
    return d->enabled;
}

bool TetheringAppProfile::Connect(const TetheringProfileInfo &profile)
{
    // Connect succeeds only while enabled and while the manager reaches the profile through a
    // ready pairing. A failed attempt also forgets any earlier success for that profile.
    if (!d->enabled || !d->manager.reaches(profile)) {
        d->connected.remove(profile.ProfileIdentifier);
        return false;
    }
    d->connected.insert(profile.ProfileIdentifier);
    return true;
}

void TetheringAppProfile::Disconnect(const TetheringProfileInfo &profile)
{
    d->connected.remove(profile.ProfileIdentifier);
}

bool TetheringAppProfile::isSending() const
{
    // A send counts as running from beginSend until finishSend clears thread, not until its thread
    // has ended.
    return d->thread != nullptr;
}

namespace {

// The thread of one send: its connection ends with it, on it.
class SendThread : public QThread
{
public:
    explicit SendThread(LinkConnection *connection) : m_connection(connection)
    {
        setObjectName(QStringLiteral("link send"));
    }

protected:
    // exec runs the connection's queued calls until finishSend or the destructor quits the loop.
    // The connection is then deleted on its own thread, and the link's per-thread state is
    // released last.
    void run() override
    {
        exec();
        delete m_connection;
        LinkConnection::releaseThreadState();
    }

private:
    LinkConnection *m_connection;
};

// Starts connection on a thread of its own; call then starts the send there.
template <typename Call> QThread *startSend(LinkConnection *connection, Call call)
{
    auto *thread = new SendThread(connection);
    // The connection is moved before the thread starts, so its events and the queued call run on
    // the new thread. Because the connection now lives on another thread, invokeMethod queues call
    // there.
    connection->moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(connection, call);
    return thread;
}

} // namespace

bool TetheringAppProfile::SendStream(const TetheringProfileInfo &profile,
                                     const QString &description, const QByteArray &stream)
{
    // description and stream are captured by value because the write runs later, on the send
    // thread.
    return beginSend(profile, [=](LinkConnection *connection, const QString &target) {
        connection->sendBytes(target, description, stream);
    });
}

bool TetheringAppProfile::SendStream(const TetheringProfileInfo &profile,
                                     const QString &description, const QString &fileName)
{
    return beginSend(profile, [=](LinkConnection *connection, const QString &target) {
        connection->sendFile(target, description, fileName);
    });
}

bool TetheringAppProfile::beginSend(
    const TetheringProfileInfo &profile,
    const std::function<void(LinkConnection *, const QString &)> &write)
{
    // Refuses while disabled, while another send holds thread, or when Connect has not accepted
    // the profile.
    if (!d->enabled || d->thread || !d->connected.contains(profile.ProfileIdentifier))
        return false;
    TetheringManagerInfo manager;
    QString password;
    // The manager hands back a new, unconnected connection together with the paired manager's
    // address and the stored password. It returns null when the profile is no longer reachable.
    LinkConnection *connection = d->manager.sendConnection(profile, manager, password);
    if (!connection)
        return false;
    d->send = connection;
    // These connections cross threads, so progress and the end arrive queued on this profile's
    // thread.
    connect(connection, &LinkConnection::sendProgress, this, &TetheringAppProfile::OnSendProgress);
    connect(connection, &LinkConnection::sendFinished, this, &TetheringAppProfile::finishSend);
    const QString target = profile.ProfileIdentifier;
    // Connecting and writing run in this order inside one queued call on the send thread, so the
    // write always follows connectTo.
    d->thread = startSend(connection, [=] {
        connection->connectTo(manager.address, manager.port, password);
        write(connection, target);
    });
    d->threads.append(d->thread);
    return true;
}

void TetheringAppProfile::cancelSend()
{
    // Queued to the send thread. The end of the send comes back through sendFinished and
    // finishSend.
    if (d->send)
        QMetaObject::invokeMethod(d->send, &LinkConnection::cancelSend);
}

void TetheringAppProfile::deliver(const TetheringResource &resource)
{
    if (d->enabled)
        emit OnResourceReceived(resource);
    // The file is removed whether or not handlers ran. A handler that wants the stream must move
    // the file first.
    QFile::remove(resource.fileName);
}

void TetheringAppProfile::finishSend(const QString &error)
{
    // Clearing thread first makes isSending false, so an OnSendFinished handler may start the next
    // send. The old thread is joined once it has finished.
    if (QThread *thread = std::exchange(d->thread, nullptr)) {
        // The connection ends with its thread.
        connect(thread, &QThread::finished, this, [this, thread] {
            // On finished: the thread is taken out of the list, waited on so that run has
            // returned, then deleted.
            d->threads.removeAll(thread);
            thread->wait();
            delete thread;
        });
        thread->quit();
    }
    // send is cleared before the signal, so a cancelSend from a handler reaches no stale
    // connection.
    d->send.clear();
    emit OnSendFinished(error);
}

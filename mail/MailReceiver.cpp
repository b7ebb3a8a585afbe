// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailReceiver.h"

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MimeParser.h"
#include "platform/mailwire/Pop3Client.h"
#include "platform/services/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>

namespace {

constexpr int kImplicitTlsPort = 995;
// After the receiver ends, a command in flight gets this long to finish, and QUIT as long for its
// answer, so that deletions are still committed without the program hanging on a slow server.
constexpr qint64 kGraceMs = 1000;
constexpr int kQuitAnswerSeconds = 2;
// An idle session is looked at this often within its connection age; the client sends NOOP once
// half the age has passed.
constexpr int kKeepAliveChecksPerAge = 4;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Runs on the worker thread only; reports through `report`, which queues to the receiver.
struct MailReceiver::Worker
{
    Pop3Client client;
    qint64 maxMessageBytes = 104857600;
    std::shared_ptr<std::atomic<qint64>> cancelledAt;
    std::function<void(std::function<void(MailReceiver &)>)> report;
    std::atomic<bool> keepAliveQueued{false};

    bool cancelled() const { return cancelledAt->load() != 0; }

    void endSession()
    {
        if (!client.isOpen())
            return;
        client.quit(cancelled() ? kQuitAnswerSeconds : 0);
        report([](MailReceiver &r) { Q_EMIT r.closed(); });
    }

    // After a failed command the client may have closed the session itself.
    void noteLostSession()
    {
        if (!client.isOpen())
            report([](MailReceiver &r) { Q_EMIT r.closed(); });
    }

    void receive(const MailServer &server, int limit)
    {
        endSession();
        const Pop3Connected link = client.connect(
            server, mailTlsFor(server.port, kImplicitTlsPort, server.clearLoginAllowed));
        if (link.tlsNotOffered) {
            endReceive([error = link.error](MailReceiver &r) { Q_EMIT r.tlsNotOffered(error); });
            return;
        }
        if (!link.ok()) {
            endReceive([error = link.error](MailReceiver &r) { Q_EMIT r.failed(error); });
            return;
        }
        report([encrypted = link.encrypted](MailReceiver &r) { Q_EMIT r.connected(encrypted); });
        const Pop3Count stat = client.stat();
        if (!stat.ok()) {
            endSession();
            endReceive([error = stat.error](MailReceiver &r) { Q_EMIT r.failed(error); });
            return;
        }
        const int count = stat.count;
        report([count](MailReceiver &r) { Q_EMIT r.counted(count); });
        const int listed = qMin(qMax(limit, 0), count);
        for (int n = count - listed + 1; n <= count && !cancelled(); ++n) {
            const QString error = listOne(n);
            if (!client.isOpen()) {
                // The rest cannot be listed on this session; the reason is the last failure.
                report([error](MailReceiver &r) {
                    Q_EMIT r.failed(error);
                    Q_EMIT r.closed();
                });
                break;
            }
        }
        endReceive([](MailReceiver &r) { Q_EMIT r.listingFinished(); });
    }

    // The last answer to a receive: the receiver is no longer busy when it is delivered.
    void endReceive(std::function<void(MailReceiver &)> last)
    {
        report([last = std::move(last)](MailReceiver &r) {
            r.m_receivesPending = qMax(0, r.m_receivesPending - 1);
            last(r);
        });
    }

    // Lists message n; returns the error of a command that failed, empty when none did.
    QString listOne(int n)
    {
        const Pop3Data head = client.top(n, 0, maxMessageBytes);
        const MimeParseResult headers =
            head.ok() ? parseMailMessage(head.data) : MimeParseResult{{}, head.error};
        if (!headers.ok()) {
            // A lost session ends the listing with failed() instead.
            if (client.isOpen())
                report(
                    [n, reason = headers.error](MailReceiver &r) { Q_EMIT r.unlisted(n, reason); });
            return head.error;
        }
        report([n, message = headers.message](MailReceiver &r) {
            Q_EMIT r.headersListed(n, message);
        });
        const Pop3Data whole = client.retr(n, maxMessageBytes);
        bool hasAttachment = false;
        if (whole.ok())
            hasAttachment = parseMailMessage(whole.data).message.hasAttachment();
        report(
            [n, hasAttachment](MailReceiver &r) { Q_EMIT r.attachmentsKnown(n, hasAttachment); });
        return whole.error;
    }

    void retrieve(int n)
    {
        QString error;
        MailMessage message;
        const bool wasOpen = client.isOpen();
        if (!wasOpen) {
            error = QCoreApplication::translate("MailReceiver",
                                                "No mail session is open; receive mail first.");
        } else {
            const Pop3Data whole = client.retr(n, maxMessageBytes);
            if (whole.ok()) {
                MimeParseResult parsed = parseMailMessage(whole.data);
                if (parsed.ok())
                    message = std::move(parsed.message);
                else
                    error = QCoreApplication::translate("MailReceiver", "Mail server %1: %2")
                                .arg(client.host(), parsed.error);
            } else {
                error = whole.error;
            }
        }
        if (error.isEmpty()) {
            report([n, message](MailReceiver &r) { Q_EMIT r.retrieved(n, message); });
            return;
        }
        client.quit();
        report([n, error, wasOpen](MailReceiver &r) {
            Q_EMIT r.retrieveFailed(n, error);
            if (wasOpen)
                Q_EMIT r.closed();
        });
    }

    void keepAlive()
    {
        keepAliveQueued = false;
        if (client.isOpen() && !client.keepAlive().ok())
            noteLostSession(); // the next retrieve says there is no session
    }

    void markDeleted(int n)
    {
        if (!client.isOpen()) {
            const QString error = QCoreApplication::translate(
                "MailReceiver", "No mail session is open; receive mail first.");
            report([error](MailReceiver &r) { Q_EMIT r.failed(error); });
            return;
        }
        const Pop3Result result = client.dele(n);
        if (result.ok()) {
            report([n](MailReceiver &r) { Q_EMIT r.deleted(n); });
            return;
        }
        report([error = result.error](MailReceiver &r) { Q_EMIT r.failed(error); });
        noteLostSession();
    }
};

MailReceiver::MailReceiver(QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_context(new QObject),
      m_worker(std::make_shared<Worker>()), m_cancelledAt(std::make_shared<std::atomic<qint64>>(0))
{
    const AppSettings settings(QDir::currentPath());
    m_worker->maxMessageBytes = settings.number(
        QStringLiteral("Mail/MaxMessageBytes"),
        AppSettings::defaultValue(QStringLiteral("Mail/MaxMessageBytes")).toLongLong());
    m_defaultCaFile = settings.text(QStringLiteral("Mail/CaFile"));
    m_worker->cancelledAt = m_cancelledAt;
    m_worker->client.setAbortCheck([cancelledAt = m_cancelledAt] {
        const qint64 at = cancelledAt->load();
        return at != 0 && nowMs() - at > kGraceMs;
    });
    // Answers are queued to this object's thread; the receiver outlives the worker thread, so
    // none arrives after it is gone.
    m_worker->report = [this](std::function<void(MailReceiver &)> signal) {
        QMetaObject::invokeMethod(
            this, [this, signal = std::move(signal)] { signal(*this); }, Qt::QueuedConnection);
    };
    m_context->moveToThread(m_thread);
    // State the tab reads follows the answers in order.
    connect(this, &MailReceiver::connected, this, [this] { m_open = true; });
    connect(this, &MailReceiver::closed, this, [this] { m_open = false; });
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(m_worker->client.maxIdleSeconds() * 1000 / kKeepAliveChecksPerAge);
    connect(this, &MailReceiver::connected, m_keepAlive, qOverload<>(&QTimer::start));
    connect(this, &MailReceiver::closed, m_keepAlive, &QTimer::stop);
    connect(m_keepAlive, &QTimer::timeout, this, [this] {
        if (!m_worker->keepAliveQueued.exchange(true))
            post([](Worker &w) { w.keepAlive(); });
    });
    m_thread->start();
}

MailReceiver::~MailReceiver()
{
    // Whatever is still queued is skipped; the session ends with QUIT.
    m_cancelledAt->store(qMax<qint64>(1, nowMs()));
    // Queued behind the task in flight, so the thread ends only after QUIT.
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker] {
            worker->endSession();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    delete m_context;
}

void MailReceiver::post(std::function<void(Worker &)> task)
{
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker, task = std::move(task)] {
            if (!worker->cancelled())
                task(*worker);
        },
        Qt::QueuedConnection);
}

void MailReceiver::receive(const MailServer &server, int limit)
{
    ++m_receivesPending;
    MailServer account = server;
    if (account.caFile.isEmpty())
        account.caFile = m_defaultCaFile;
    post([account, limit](Worker &w) { w.receive(account, limit); });
}

void MailReceiver::retrieve(int number)
{
    post([number](Worker &w) { w.retrieve(number); });
}

void MailReceiver::markDeleted(int number)
{
    post([number](Worker &w) { w.markDeleted(number); });
}

void MailReceiver::close()
{
    post([](Worker &w) { w.endSession(); });
}

bool MailReceiver::isBusy() const
{
    return m_receivesPending > 0;
}

bool MailReceiver::isOpen() const
{
    return m_open;
}

void MailReceiver::setMaxIdleSeconds(int seconds)
{
    seconds = qMax(1, seconds);
    m_keepAlive->setInterval(seconds * 1000 / kKeepAliveChecksPerAge);
    post([seconds](Worker &w) { w.client.setMaxIdleSeconds(seconds); });
}

void MailReceiver::setMaxMessageBytes(qint64 bytes)
{
    if (bytes <= 0)
        return;
    post([bytes](Worker &w) { w.maxMessageBytes = bytes; });
}

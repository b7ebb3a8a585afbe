// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailReceiver.h"

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MimeOutline.h"
#include "platform/mailwire/MimeParser.h"
#include "platform/mailwire/Pop3Client.h"
#include "platform/services/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace {

// After the receiver ends, a command in flight gets this long to finish, and QUIT as long for its
// answer, so that deletions are still committed without the program hanging on a slow server.
constexpr qint64 kGraceMs = 1000;
constexpr int kQuitAnswerSeconds = 2;
// An idle session is looked at this often within its connection age; the client sends NOOP once
// half the age has passed.
constexpr int kKeepAliveChecksPerAge = 4;
// How much of the listed messages, in KiB, may wait to be read for their attachments while the
// next ones are fetched.
constexpr int kParseBudgetKiB = 32 * 1024;
// A message larger than this gets its tile before it is fetched; a smaller one, with its mark
// once it is here, which wakes the order thread once a message instead of twice.
constexpr qint64 kEarlyTileBytes = 256 * 1024;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Runs on the worker thread only. Its answers leave in order through a second thread, which also
// reads the messages being listed (headers for the tile, parts for the attachment mark) while the
// worker fetches on: the listing then costs about what the transfer does.
struct MailReceiver::Worker
{
    Pop3Client client;
    qint64 maxMessageBytes = 104857600;
    std::shared_ptr<std::atomic<qint64>> cancelledAt;
    std::atomic<bool> keepAliveQueued{false};
    int deletedInSession = 0; // DELE sent since the login, committed only by QUIT
    // Queues a signal to the receiver; callable from any thread.
    std::function<void(std::function<void(MailReceiver &)>)> deliver;
    QThread orderThread;
    QObject *orderContext = nullptr; // lives on orderThread
    std::shared_ptr<QSemaphore> parseBudget = std::make_shared<QSemaphore>(kParseBudgetKiB);

    bool cancelled() const { return cancelledAt->load() != 0; }

    // Runs task on the order thread after everything handed there before.
    void inOrder(std::function<void()> task)
    {
        QMetaObject::invokeMethod(orderContext, std::move(task), Qt::QueuedConnection);
    }

    void report(std::function<void(MailReceiver &)> signal)
    {
        inOrder([deliver = deliver, signal = std::move(signal)] { deliver(signal); });
    }

    // Reads message n's headers on the order thread and reports its tile, or that it gets none;
    // listed tells the message's later task which it was.
    void reportHeaders(int n, const QByteArray &head, const std::shared_ptr<bool> &listed)
    {
        inOrder([deliver = deliver, cancelledAt = cancelledAt, n, head, listed] {
            if (cancelledAt->load() != 0)
                return;
            MimeParseResult headers = parseMailMessage(head);
            *listed = headers.ok();
            if (headers.ok())
                deliver([n, message = std::move(headers.message)](MailReceiver &r) {
                    Q_EMIT r.headersListed(n, message);
                });
            else
                deliver(
                    [n, reason = headers.error](MailReceiver &r) { Q_EMIT r.unlisted(n, reason); });
        });
    }

    // Reads the retrieved message on the order thread, within the budget: its headers first
    // unless reportHeaders did (listed), then its parts for the attachment mark. A message
    // without a tile gets no mark.
    void reportAttachments(int n, const Pop3Data &whole, const QByteArray &head,
                           const std::shared_ptr<bool> &listed)
    {
        const int kib = int(qMin<qint64>(whole.data.size() / 1024 + 1, kParseBudgetKiB));
        parseBudget->acquire(kib);
        inOrder([deliver = deliver, budget = parseBudget, cancelledAt = cancelledAt, n, head,
                 message = whole.data, retrieved = whole.ok(), listed, kib] {
            const auto done = qScopeGuard([&] { budget->release(kib); });
            if (cancelledAt->load() != 0)
                return;
            std::optional<MimeParseResult> headers;
            if (!listed)
                headers = parseMailMessage(head);
            const bool tile = headers ? headers->ok() : *listed;
            if (!tile) {
                if (headers)
                    deliver([n, reason = headers->error](MailReceiver &r) {
                        Q_EMIT r.unlisted(n, reason);
                    });
                return;
            }
            const bool hasAttachment = retrieved && mailHasAttachment(message);
            std::optional<MailMessage> shown;
            if (headers)
                shown = std::move(headers->message);
            deliver([n, shown = std::move(shown), hasAttachment](MailReceiver &r) {
                if (shown)
                    Q_EMIT r.headersListed(n, *shown);
                Q_EMIT r.attachmentsKnown(n, hasAttachment);
            });
        });
    }

    // A session that ended without our QUIT had its deletions undone by the server: say so once,
    // rather than have the messages come back without a word.
    QString withUndoneDeletions(const QString &error)
    {
        if (client.isOpen() || deletedInSession == 0)
            return error;
        const int n = std::exchange(deletedInSession, 0);
        const QString kept =
            n == 1 ? QCoreApplication::translate(
                         "MailReceiver", "1 message marked for deletion is still on the server.")
                   : QCoreApplication::translate(
                         "MailReceiver", "%1 messages marked for deletion are still on the server.")
                         .arg(n);
        return error + u' ' + kept;
    }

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
        const Pop3Connected link = client.connect(server, pop3TlsFor(server));
        if (link.tlsNotOffered) {
            endReceive([error = link.error](MailReceiver &r) { Q_EMIT r.tlsNotOffered(error); });
            return;
        }
        if (!link.ok()) {
            endReceive([error = link.error](MailReceiver &r) { Q_EMIT r.failed(error); });
            return;
        }
        deletedInSession = 0;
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

    // Lists message n; returns the error of a command that failed, empty when none did. The
    // order thread reads the message while the next one is fetched (and a large one's headers
    // while it is).
    QString listOne(int n)
    {
        const Pop3Data head = client.top(n, 0, maxMessageBytes);
        if (!head.ok()) {
            // A lost session ends the listing with failed() instead.
            if (client.isOpen())
                report([n, reason = head.error](MailReceiver &r) { Q_EMIT r.unlisted(n, reason); });
            return head.error;
        }
        const Pop3Count announced = client.size(n);
        std::shared_ptr<bool> listed; // touched on the order thread only
        if (announced.ok() && announced.totalBytes > kEarlyTileBytes) {
            listed = std::make_shared<bool>(false);
            reportHeaders(n, head.data, listed);
        }
        const Pop3Data whole = client.retr(n, maxMessageBytes, announced);
        reportAttachments(n, whole, head.data, listed);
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
        error = withUndoneDeletions(error);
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
            const QString error = withUndoneDeletions(QCoreApplication::translate(
                "MailReceiver", "No mail session is open; receive mail first."));
            report([error](MailReceiver &r) { Q_EMIT r.failed(error); });
            return;
        }
        const Pop3Result result = client.dele(n);
        if (result.ok()) {
            ++deletedInSession;
            report([n](MailReceiver &r) { Q_EMIT r.deleted(n); });
            return;
        }
        report([error = withUndoneDeletions(result.error)](MailReceiver &r) {
            Q_EMIT r.failed(error);
        });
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
    // Answers are queued to this object's thread; the receiver outlives the worker's threads, so
    // none arrives after it is gone.
    m_worker->deliver = [this](std::function<void(MailReceiver &)> signal) {
        QMetaObject::invokeMethod(
            this, [this, signal = std::move(signal)] { signal(*this); }, Qt::QueuedConnection);
    };
    m_worker->orderContext = new QObject;
    m_worker->orderContext->moveToThread(&m_worker->orderThread);
    m_worker->orderThread.start();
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
    // Only now: the worker may have waited for the order thread to read a message.
    m_worker->orderThread.quit();
    m_worker->orderThread.wait();
    delete m_worker->orderContext;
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

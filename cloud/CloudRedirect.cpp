// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/CloudRedirect.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// A browser's request head is a few hundred bytes; the request line and Host are all we read.
constexpr qsizetype kMaxHead = 8192;
// Connections open at once; more are closed at once.
constexpr int kMaxConnections = 16;
// A connection that sends no whole request in this time is closed.
constexpr int kIdleMs = 30000;
// Set on a socket once it has its page: it may finish sending when the listener stops.
const char *const kReplied = "corvanoReplied";

} // namespace

CloudRedirect::CloudRedirect(const QString &service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

CloudRedirect::~CloudRedirect() = default;

// Any earlier listener and its unanswered connections go first, so only one sign-in is served at a
// time. The predicate is stored only once listening succeeds; on failure m_belongs stays empty
// from stop(), so every request would get the 400 page.
QString CloudRedirect::start(Belongs belongs)
{
    stop();
    auto *server = new QTcpServer(this);
    // Loopback only: nobody else on the network may knock at the sign-in's door.
    if (!server->listen(QHostAddress::LocalHost, m_port)) {
        delete server;
        return tr("The program cannot listen for the %1 answer on port %2.")
            .arg(m_service)
            .arg(m_port);
    }
    connect(server, &QTcpServer::newConnection, this, &CloudRedirect::takeConnections);
    m_server = server;
    m_belongs = std::move(belongs);
    return {};
}

// Clearing the predicate first makes any request still being read get the 400 page. Sockets that
// already have their page are left to finish sending; the disconnected signal or their idle timer
// deletes them.
void CloudRedirect::stop()
{
    m_belongs = nullptr;
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
    const QList<QTcpSocket *> sockets =
        findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        if (!socket->property(kReplied).toBool()) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

QString CloudRedirect::callback() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

quint16 CloudRedirect::port() const
{
    return m_server ? m_server->serverPort() : m_port;
}

// One newConnection signal may stand for several connections, so all pending ones are drained.
// Each socket is reparented before counting, so the count includes it and any socket still sending
// a page: with 16 open, the 17th is aborted at once.
void CloudRedirect::takeConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Ours, not the server's: a page being sent outlives the listener.
        socket->setParent(this);
        if (findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size() >
            kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // readyRead may fire several times for one request; read() peeks rather than reads, so
        // each call sees the whole head received so far.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the timer does not fire once the socket is gone;
        // it still cuts short a page being sent after 30 seconds.
        QTimer::singleShot(kIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void CloudRedirect::read(QTcpSocket *socket)
{
    if (socket->property(kReplied).toBool())
        return;
    // Peeking one byte past the limit tells an over-long head from one exactly at it: 8193 bytes
    // with no blank line get 431, fewer just wait for more data.
    const QByteArray head = socket->peek(kMaxHead + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMaxHead)
            reply(socket, "431 Request Header Fields Too Large",
                  tr("This request is too large for Corvano Pro."));
        return;
    }
    // Each line keeps its trailing carriage return, which trimmed() removes. GET /?oauth_token=x
    // HTTP/1.1 splits into exactly three parts; extra spaces or an absolute-form target get 400.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> request = lines.constFirst().trimmed().split(' ');
    if (request.size() != 3 || !request.at(1).startsWith('/') ||
        !request.at(2).startsWith("HTTP/1.")) {
        reply(socket, "400 Bad Request", tr("This is not a request Corvano Pro understands."));
        return;
    }
    QList<QByteArray> hosts;
    // Header names match case-insensitively, and every Host line is collected so that a request
    // with two of them is refused.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == "host")
            hosts.append(lines.at(i).mid(colon + 1).trimmed());
    }
    if (hosts.size() != 1 || hosts.constFirst() != "127.0.0.1:" + QByteArray::number(port())) {
        reply(socket, "421 Misdirected Request",
              tr("This address answers Corvano Pro's sign-in on this computer only."));
        return;
    }
    if (request.constFirst() != "GET") {
        reply(socket, "405 Method Not Allowed", tr("Corvano Pro takes only the sign-in's answer."));
        return;
    }
    const QByteArray target = request.at(1);
    const qsizetype mark = target.indexOf('?');
    // Only the root path is the callback: /?oauth_token=x passes with its query, and /favicon.ico
    // gets 404.
    if ((mark < 0 ? target : target.left(mark)) != "/") {
        reply(socket, "404 Not Found", tr("There is nothing here."));
        return;
    }
    QVariantMap answer;
    // Items are fully decoded; a name given twice keeps its last value, since QVariantMap::insert
    // replaces.
    const QUrlQuery query(QString::fromUtf8(mark < 0 ? QByteArray() : target.mid(mark + 1)));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        answer.insert(name, value);
    if (!m_belongs || !m_belongs(answer)) {
        reply(socket, "400 Bad Request",
              tr("This page does not answer a sign-in that Corvano Pro is waiting for."));
        return;
    }
    // The reply comes before stop(), so this socket is already marked and stop() lets it finish
    // sending.
    reply(socket, "200 OK", tr("Corvano Pro has the answer; you may close this page."));
    stop();
    // The sign-in goes on from the event loop, not from inside the socket's callback.
    QMetaObject::invokeMethod(
        this, [this, answer] { emit answered(answer); }, Qt::QueuedConnection);
}

// Marking first keeps read() from answering twice and stop() from aborting the socket.
// Content-Length counts the body's UTF-8 bytes; disconnectFromHost() closes only after buffered
// data is written.
void CloudRedirect::reply(QTcpSocket *socket, const QByteArray &status, const QString &text)
{
    socket->setProperty(kReplied, true);
    const QByteArray body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Corvano "
                            "Pro</title></head><body><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    socket->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

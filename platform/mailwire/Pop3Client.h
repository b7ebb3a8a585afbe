// SPDX-License-Identifier: GPL-3.0-or-later
// A blocking POP3 client on one libcurl handle. The handle keeps its connection between commands,
// so the login and every DELE of a session last until quit(). A command the server refuses ends
// the session (libcurl then closes the connection with QUIT, which commits the deletions); an
// aborted transfer or a lost connection ends it without, and so does a connection left idle
// longer than maxIdleSeconds(), which libcurl no longer reuses: keepAlive() prevents that. An
// ended session is never silently opened again: isOpen() turns false. Errors are values naming
// the server and the reason; the password appears in none.
#pragma once

#include "platform/mailwire/MailTls.h"
#include "platform/mailwire/MailTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct Pop3Result
{
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

struct Pop3Connected : Pop3Result
{
    bool encrypted = false; // TLS from the first byte or after STLS
    // TLS was required and the server did not offer STLS, or refused it: the connection was left
    // before the login.
    bool tlsNotOffered = false;
};

struct Pop3Count : Pop3Result
{
    int count = 0;
    qint64 totalBytes = 0;
};

struct Pop3Data : Pop3Result
{
    QByteArray data; // the answer's lines, dot-unstuffed, without the final "."
};

class Pop3Client
{
public:
    Pop3Client();
    ~Pop3Client(); // quits an open session
    Pop3Client(const Pop3Client &) = delete;
    Pop3Client &operator=(const Pop3Client &) = delete;

    // Closes an open session, then connects, upgrades or not as tls says, logs in and sends NOOP.
    // The certificate and host name are always verified against the system's CAs plus
    // server.caFile.
    Pop3Connected connect(const MailServer &server, MailTls tls);
    bool isOpen() const;
    QString host() const;

    Pop3Count stat();
    // The size the server gives for message n (LIST n).
    Pop3Count size(int number);
    // TOP n lines: the headers and the first lines of the body; at most maxBytes.
    Pop3Data top(int number, int lines, qint64 maxBytes);
    // RETR n; a message the server says is larger than maxBytes is refused before it is sent.
    Pop3Data retr(int number, qint64 maxBytes);
    // The same with the size size(number) gave; its failure is the answer's.
    Pop3Data retr(int number, qint64 maxBytes, const Pop3Count &announced);
    // Marks message n deleted; the server removes it when the session ends with quit().
    Pop3Result dele(int number);
    Pop3Result noop();
    // NOOP once the session has been idle for half of maxIdleSeconds(), so that the connection
    // outlives that limit and the server's own; nothing before that, or without a session.
    Pop3Result keepAlive();
    // How long libcurl keeps reusing an idle connection (its connection age); 118 s, libcurl's own
    // default, unless set. Applies to the open session too.
    void setMaxIdleSeconds(int seconds);
    int maxIdleSeconds() const;
    // QUIT: commits the deletions. Waits at most responseSeconds for the server's answer.
    void quit(int responseSeconds = 0);

    // Polled while a command runs: returning true aborts it (the session is then closed).
    void setAbortCheck(std::function<bool()> check);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

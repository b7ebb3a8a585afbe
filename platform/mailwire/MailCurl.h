// SPDX-License-Identifier: GPL-3.0-or-later
// What the mail clients share on libcurl: one global start, checks on what goes into a URL or
// onto the wire, and certificate verification against the system's CAs plus an extra CA file.
#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

void initCurlOnce();

// Empty when host is a plain host name or IP address; otherwise the reason it is refused.
QString checkMailHost(const QString &host);
// No line break, NUL or other control character that could end a command early.
bool isWireSafe(const QString &text);
QByteArray mailUrl(const char *scheme, const QString &host, int port);

struct CaBundle
{
    QByteArray pem; // empty: libcurl's own default CA bundle alone
    QString error;
};
// The system's CA bundle followed by extraCaFile's certificates, or nothing for no extra file.
CaBundle caBundleWith(const QString &extraCaFile);
// Peer and host name verification, always on; pem replaces the default bundle when not empty.
void applyTlsVerification(CURL *curl, const QByteArray &pem);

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

// What a connection trusts: the system's CAs and an extra CA file's certificates.
struct CaBundle
{
    // The system's hashed CA folder, read a certificate at a time as a chain needs it; empty
    // where libcurl knows none.
    QByteArray folder;
    // Certificates held in memory: the extra ones, preceded by the whole system bundle when there
    // is no folder. Empty without an extra file and a folder: libcurl's default bundle alone.
    QByteArray pem;
    QString error;
};
// Loading the system's whole bundle for every connection costs tens of milliseconds; its folder
// costs what a chain looks up.
CaBundle caBundleWith(const QString &extraCaFile);
// Peer and host name verification, always on, against the CAs of trust.
void applyTlsVerification(CURL *curl, const CaBundle &trust);

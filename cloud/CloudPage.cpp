// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/CloudPage.h"

#include "cloud/CloudSignIn.h"

#include <QDir>
#include <QImageWriter>

// StoredText and AuthorizedText differ only in letter case. setConnectText compares exactly, so a
// change from one to the other is still emitted.
const QString CloudPage::ConnectText = QStringLiteral("Connect");
const QString CloudPage::StoredText = QStringLiteral("DisConnect");
const QString CloudPage::AuthorizedText = QStringLiteral("Disconnect");

CloudPage::CloudPage(const QString &service, QObject *parent)
    : QObject(parent), m_serviceName(service)
{
}

// A null picture gives an error and an empty path. On a failed write, path is set along with the
// error. Folder /tmp, prefix up_ and number 3 give /tmp/up_3.jpg.
CloudPage::WorkFile CloudPage::writeWorkFile(const QImage &picture, const QString &folder,
                                             const QString &prefix, int number)
{
    WorkFile work;
    if (picture.isNull()) {
        work.error = tr("There is no photo to upload: open one into the photo to send first.");
        return work;
    }
    work.path = QDir(folder).filePath(prefix + QString::number(number) + QStringLiteral(".jpg"));
    QImageWriter writer(work.path, "jpeg");
    if (!writer.write(picture))
        work.error = tr("The photo cannot be written to \"%1\": %2")
                         .arg(QDir::toNativeSeparators(work.path), writer.errorString());
    return work;
}

void CloudPage::setConnectText(const QString &text)
{
    if (text == m_connectText)
        return;
    m_connectText = text;
    emit connectTextChanged(text);
}

void CloudPage::setTransferEnabled(bool enabled)
{
    if (enabled == m_transferEnabled)
        return;
    m_transferEnabled = enabled;
    emit transferEnabledChanged(enabled);
}

void CloudPage::beginCall()
{
    // m_calls is a counter, so overlapping calls keep busy true until the last one ends.
    // busyChanged fires only on the change from 0 to 1 and from 1 to 0.
    if (m_calls++ == 0)
        emit busyChanged(true);
}

void CloudPage::endCall()
{
    // An endCall at zero is ignored, so the count never goes negative.
    if (m_calls > 0 && --m_calls == 0)
        emit busyChanged(false);
}

void CloudPage::setAuthorizing(bool authorizing)
{
    if (authorizing == m_authorizing)
        return;
    m_authorizing = authorizing;
    // An authorisation counts as one call. authorizationEnded is emitted before the count drops,
    // so it comes before busyChanged(false).
    if (authorizing) {
        beginCall();
    } else {
        emit authorizationEnded();
        endCall();
    }
}

void CloudPage::startAuthorization()
{
    setConnectText(StoredText);
    setAuthorizing(true);
    signIn()->authorize();
    // A failure at once (no port, no browser) has ended it already.
    if (isAuthorizing())
        emit authorizationStarted(m_serviceName, signIn()->listeningPort());
}

void CloudPage::giveUpAuthorization()
{
    if (!isAuthorizing())
        return;
    signIn()->cancelAuthorization();
    setConnectText(ConnectText);
    setAuthorizing(false);
}

void CloudPage::accessChecked(CloudAccess access, const QString &error)
{
    switch (access) {
    case CloudAccess::Good:
        accessConfirmed();
        connected(StoredText);
        break;
    case CloudAccess::SignInNeeded:
        startAuthorization();
        break;
    case CloudAccess::Unavailable:
        report(tr("%1 was not connected: %2").arg(m_serviceName, error));
        break;
    }
    // Pairs with the beginCall made for the check. For SignInNeeded, startAuthorization has taken
    // its own call first, so busy stays true.
    endCall();
}

void CloudPage::authorizationFailed(const QString &error)
{
    // Ignored once the authorisation has ended or been given up, so a late failure is not
    // reported.
    if (!isAuthorizing())
        return;
    setConnectText(ConnectText);
    setAuthorizing(false);
    report(tr("%1 was not connected: %2").arg(m_serviceName, error));
}

void CloudPage::connected(const QString &text)
{
    // Transfers are enabled and the text is set before loadLists reads the lists.
    setTransferEnabled(true);
    setConnectText(text);
    loadLists();
}

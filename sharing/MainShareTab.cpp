// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Share tab, upper panel: finding peers, the photo to send and the photo
// received. The link and its state live in the share session; these handlers read the
// controls, call it and show what it reports.
#include "core/CorvanoProM.h"
#include "platform/photos/PhotoReader.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"

#include <QSignalBlocker>

#include <stdexcept>

namespace {

const QString kOpenPhotoTitle = QStringLiteral("Select Photo to Send");
const QString kCaptionEnd = QStringLiteral(" sent by Corvano Pro.");

} // namespace

void TCorvanoPro1::connectShareTab()
{
    connect(ShrFindBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrFindBtnClick));
    connect(CMBUSERS, &QComboBox::currentIndexChanged, this,
            guarded(this, &TCorvanoPro1::CMBUSERSChange));
    connect(ShrOpenBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrOpenBtnClick));
    connect(ShrSendBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrSendBtnClick));
    connect(CldMovBtn, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::CldMovBtnClick));
    for (QRadioButton *choice : {RDIPV4, RDIPV6, RDNETWRK})
        connect(choice, &QRadioButton::toggled, this, guarded(this, &TCorvanoPro1::RDIPChange));

    connect(&m_share, &ShareSession::peersChanged, this, guarded(this, &TCorvanoPro1::showPeers));
    connect(&m_share, &ShareSession::sendEnabledChanged, this,
            guarded(this, &TCorvanoPro1::showSendEnabled));
    connect(&m_share, &ShareSession::sendProgress, this,
            guarded(this, &TCorvanoPro1::showSendProgress));
    connect(&m_share, &ShareSession::sendFinished, this, guarded(this, &TCorvanoPro1::photoSent));
    connect(&m_share, &ShareSession::photoReceived, this,
            guarded(this, &TCorvanoPro1::photoReceived));
    connect(&m_share, &ShareSession::receiveFailed, this,
            guarded(this, &TCorvanoPro1::receiveFailed));
    connect(&m_share, &ShareSession::authenticationFailed, Label7, &QLabel::setText);
    showSendEnabled(m_share.sendEnabled());
}

// Sharing is optional: a link that cannot start leaves the tab without peers, and says nothing.
void TCorvanoPro1::StartTethering()
{
    m_share.start(ROOTPATH, IPUSER_NAME);
}

void TCorvanoPro1::ShrFindBtnClick()
{
    m_share.FindPeers();
}

void TCorvanoPro1::showPeers(const QStringList &texts, int chosen)
{
    // The list is the session's: filling it is no choice of the person's.
    const QSignalBlocker quiet(CMBUSERS);
    CMBUSERS->clear();
    CMBUSERS->addItems(texts);
    CMBUSERS->setCurrentIndex(chosen);
}

void TCorvanoPro1::CMBUSERSChange(int index)
{
    m_share.choosePeer(index);
}

void TCorvanoPro1::showSendEnabled(bool enabled)
{
    ShrSendBtn->setEnabled(enabled);
    ShrSend2Btn->setEnabled(enabled);
}

void TCorvanoPro1::RDIPChange(bool checked)
{
    // Each change unchecks one button and checks another: act once, on the checked one.
    if (!checked)
        return;
    const QString adapters = RDIPV4->isChecked()   ? QStringLiteral("Network_V4")
                             : RDIPV6->isChecked() ? QStringLiteral("Network_V6")
                                                   : QStringLiteral("Network");
    const QString error = m_share.applyAdapters(adapters);
    if (!error.isEmpty())
        dialogs().errorReport(this, error);
}

void TCorvanoPro1::ShrOpenBtnClick()
{
    SKIP_FLG = false;
    FileDialogRequest request;
    request.title = kOpenPhotoTitle;
    request.filter = WKFILTER + QStringLiteral(";|") + WKFILTER2;
    request.filterIndex = 3;
    request.defaultExt = QStringLiteral("jpg");
    const std::optional<QStringList> files = dialogs().openFiles(this, request);
    if (!files || files->isEmpty())
        return;
    const QString path = files->constFirst();
    const PhotoReader::Result photo = PhotoReader::read(path);
    if (!photo.ok())
        throw std::runtime_error(photo.error.toStdString());
    Image3->setScaledContents(true);
    Image3->setPixmap(QPixmap::fromImage(photo.image));
    const qsizetype separator = path.lastIndexOf(FILE_DELIM2);
    if (separator < 0)
        return;
    const QString name = path.mid(separator + 1).trimmed();
    Label23->setText(name);
    Edit3->setText(name + kCaptionEnd);
}

void TCorvanoPro1::ShrSendBtnClick()
{
    const QImage photo = Image3->pixmap().toImage();
    switch (m_share.sendPhoto(photo, Label7->text())) {
    case ShareSession::SendStart::NoPhoto:
        dialogs().message(this, tr("Please, Select a Photo before Sending"));
        return;
    case ShareSession::SendStart::NoPeer:
        return;
    case ShareSession::SendStart::NotSent:
        Label7->setText(tr("The photo was not sent: another send is still running."));
        return;
    case ShareSession::SendStart::Started:
        ShrSendProgress->setRange(0, 0); // busy until the first bytes are counted
        ShrSendProgress->setVisible(true);
        return;
    }
}

void TCorvanoPro1::showSendProgress(qint64 sent, qint64 total)
{
    // The bar counts in kilobytes: a photo's bytes may not fit its int range.
    ShrSendProgress->setRange(0, int(std::max<qint64>(1, total / 1024)));
    ShrSendProgress->setValue(int(sent / 1024));
}

void TCorvanoPro1::photoSent(const QString &error)
{
    ShrSendProgress->setVisible(false);
    Label7->setText(error.isEmpty() ? tr("Photo sent to %1.").arg(CMBUSERS->currentText())
                                    : tr("The photo was not sent: %1").arg(error));
}

void TCorvanoPro1::photoReceived(const QImage &picture)
{
    Image4->setScaledContents(true);
    Image4->setPixmap(QPixmap::fromImage(picture));
    if (!AUTORUN_FLG)
        return;
    const ShareSession::Kept kept = m_share.keepReceivedPhoto(picture, DWNLDPICTPATH);
    if (!kept.error.isEmpty())
        dialogs().errorReport(this, kept.error);
}

void TCorvanoPro1::receiveFailed(const QString &text)
{
    dialogs().errorReport(this, text);
}

void TCorvanoPro1::CldMovBtnClick()
{
    Image3->setScaledContents(true);
    Image3->setPixmap(Image4->pixmap());
    Edit3->setText(Edit4->text());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Share tab, upper panel: finding peers, the photo to send and the photo
// received. The link and its state live in the share session; these handlers read the
// controls, call it and show what it reports.
#include "core/CorvanoProM.h"
#include "platform/photos/PhotoReader.h"
#include "platform/services/AppSettings.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"
#include "platform/services/SystemServices.h"
#include "sharing/TransferFigures.h"
#include "sharing/package/AddToSlideShow.h"
#include "sharing/package/RestartRecovery.h"
#include "sharing/package/TransferPackage.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalBlocker>
#include <QtConcurrent>

#include <stdexcept>

namespace {

// Title of the file dialog that chooses the photo to send.
const QString kOpenPhotoTitle = QStringLiteral("Select Photo to Send");
// Appended to the chosen photo's file name to make the default caption in Edit3.
const QString kCaptionEnd = QStringLiteral(" sent by Corvano Pro.");

// Divides by 1024², with one decimal place; for example, 1572864 bytes gives "1.5".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString duration(qint64 seconds)
{
    // Minutes are not wrapped into hours and seconds get two digits: 125 gives "2:05" and 3725
    // gives "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void TCorvanoPro1::connectShareTab()
{
    // Each control and each session, packing and importer signal is routed through guarded to its
    // handler. The one exception is the authentication message, which goes straight to Label7.
    connect(ShrFindBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrFindBtnClick));
    connect(CMBUSERS, &QComboBox::currentIndexChanged, this,
            guarded(this, &TCorvanoPro1::CMBUSERSChange));
    connect(ShrOpenBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrOpenBtnClick));
    connect(ShrSendBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrSendBtnClick));
    connect(CldMovBtn, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::CldMovBtnClick));
    // The three adapter choices share one handler, which works out for itself which button is
    // checked.
    for (QRadioButton *choice : {RDIPV4, RDIPV6, RDNETWRK})
        connect(choice, &QRadioButton::toggled, this, guarded(this, &TCorvanoPro1::RDIPChange));

    connect(&m_share, &ShareSession::peersChanged, this, guarded(this, &TCorvanoPro1::showPeers));
    connect(&m_share, &ShareSession::sendEnabledChanged, this,
            guarded(this, &TCorvanoPro1::showSendEnabled));
    connect(&m_share, &ShareSession::sendProgress, this,
            guarded(this, &TCorvanoPro1::showSendProgress));
    connect(&m_share, &ShareSession::sendFinished, this, guarded(this, &TCorvanoPro1::sendEnded));
    connect(&m_share, &ShareSession::photoReceived, this,
            guarded(this, &TCorvanoPro1::photoReceived));
    connect(&m_share, &ShareSession::receiveFailed, this,
            guarded(this, &TCorvanoPro1::receiveFailed));
    connect(&m_share, &ShareSession::authenticationFailed, Label7, &QLabel::setText);
    // The session only signals later changes, so the send buttons take its current state now.
    showSendEnabled(m_share.sendEnabled());

    connect(ShrSend2Btn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::ShrSend2BtnClick));
    connect(ShrEMailBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::ShrEMailBtnClick));
    connect(ShrAddBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::ShrAddBtnClick));
    // m_packing reports the end of the background packing that ShrSend2BtnClick starts.
    connect(&m_packing, &QFutureWatcher<TransferPackage::BuildResult>::finished, this,
            guarded(this, &TCorvanoPro1::slideShowPacked));
    connect(ShrCancelBtn, &QToolButton::clicked, this,
            guarded(this, &TCorvanoPro1::ShrCancelBtnClick));
    connect(&m_share.inbox(), &PackageInbox::offered, this,
            guarded(this, &TCorvanoPro1::offerReceivedPackage));
    connect(&m_share, &ShareSession::packageArriving, this,
            guarded(this, &TCorvanoPro1::showPackageArriving));
    connect(&m_share, &ShareSession::accountSettingsArrived, this,
            guarded(this, &TCorvanoPro1::accountSettingsArrived));
    connect(&m_importer, &PackageImporter::progressed, this,
            guarded(this, &TCorvanoPro1::showImportProgress));
    connect(&m_importer, &PackageImporter::finished, this,
            guarded(this, &TCorvanoPro1::packageImported));
}

// Sharing is optional: a link that cannot start leaves the tab without peers, and says nothing.
// What an earlier run left half done is taken back first, and the status line says what.
void TCorvanoPro1::StartTethering()
{
    // Recovery of what an earlier run left runs before the link starts. The inbox's swept streams
    // are added to its report only after start.
    RestartRecovery recovery = RestartRecovery::run(ROOTPATH, ClientDataSet1, ClientDataSet2);
    m_share.start(ROOTPATH, IPUSER_NAME);
    recovery.streams = m_share.inbox().sweptStreams();
    const QString note = recovery.note();
    // The session keeps the note, so offerReceivedPackage can show it again beside a package left
    // by the earlier run.
    m_share.setStartNote(note);
    if (!note.isEmpty())
        Label7->setText(note);
}

void TCorvanoPro1::ShrFindBtnClick()
{
    m_share.FindPeers();
}

void TCorvanoPro1::showPeers(const QStringList &texts, int chosen)
{
    // The list is the session's: filling it is no choice of the person's.
    const QSignalBlocker quiet(CMBUSERS);
    // Clearing, filling and choosing all happen under the blocker. This keeps CMBUSERSChange from
    // firing and sending the session's own choice back to it.
    CMBUSERS->clear();
    CMBUSERS->addItems(texts);
    CMBUSERS->setCurrentIndex(chosen);
}

void TCorvanoPro1::CMBUSERSChange(int index)
{
    // The combo is filled in the session's order, so its index is the session's peer index.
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
    // A checked button picks the adapter set; when neither IPv4 nor IPv6 is checked, the third
    // choice applies.
    const QString adapters = RDIPV4->isChecked()   ? QStringLiteral("Network_V4")
                             : RDIPV6->isChecked() ? QStringLiteral("Network_V6")
                                                   : QStringLiteral("Network");
    // An error is reported, but the radio button the person picked stays checked.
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
    // Cancelling, or an empty choice, leaves the preview and caption as they were.
    if (!files || files->isEmpty())
        return;
    const QString path = files->constFirst();
    const PhotoReader::Result photo = PhotoReader::read(path);
    // An unreadable photo throws before the preview changes, so the previous photo stays on show.
    if (!photo.ok())
        throw std::runtime_error(photo.error.toStdString());
    Image3->setScaledContents(true);
    Image3->setPixmap(QPixmap::fromImage(photo.image));
    const qsizetype separator = path.lastIndexOf(FILE_DELIM2);
    // Without a separator the picture is shown, but the name label and caption keep their earlier
    // text.
    if (separator < 0)
        return;
    const QString name = path.mid(separator + 1).trimmed();
    Label23->setText(name);
    // The caption is the file name, trimmed, followed by kCaptionEnd.
    Edit3->setText(name + kCaptionEnd);
}

void TCorvanoPro1::ShrSendBtnClick()
{
    // The photo sent is whatever the preview shows, so a received photo moved across by
    // CldMovBtnClick is sent as well.
    const QImage photo = Image3->pixmap().toImage();
    switch (m_share.sendPhoto(photo, Label7->text())) {
    case ShareSession::SendStart::NoPhoto:
        dialogs().message(this, tr("Please, Select a Photo before Sending"));
        return;
    case ShareSession::SendStart::NoPeer:
        // With no peer chosen nothing is said; other outcomes report themselves.
        return;
    case ShareSession::SendStart::NotSent:
        Label7->setText(tr("The photo was not sent: another send is still running."));
        return;
    case ShareSession::SendStart::Started:
        showSendStarted();
        return;
    }
}

void TCorvanoPro1::showSendStarted()
{
    // Starts the clock that showSendProgress uses to work out speed and time left.
    m_sendClock.start();
    // A 0..0 range shows the bar as busy rather than as a fraction.
    ShrSendProgress->setRange(0, 0); // busy until the first bytes are counted
    ShrSendProgress->setFormat(QString());
    ShrSendProgress->setVisible(true);
    ShrCancelBtn->setVisible(true);
}

void TCorvanoPro1::showSendProgress(qint64 sent, qint64 total)
{
    // The bar counts in kilobytes: a photo's bytes may not fit its int range.
    ShrSendProgress->setRange(0, int(std::max<qint64>(1, total / 1024)));
    ShrSendProgress->setValue(int(sent / 1024));
    const TransferFigures figures = TransferFigures::at(sent, total, m_sendClock.elapsed());
    QString text = tr("%1 of %2 MB").arg(megabytes(figures.done), megabytes(figures.total));
    // When TransferFigures gives a negative secondsLeft, the text keeps just the amounts, with no
    // speed or time left.
    if (figures.secondsLeft >= 0)
        text = tr("%1, %2 MB/s, %3 left")
                   .arg(text, megabytes(qint64(figures.bytesPerSecond)),
                        duration(figures.secondsLeft));
    ShrSendProgress->setFormat(text);
}

void TCorvanoPro1::ShrCancelBtnClick()
{
    m_share.cancelSend();
}

void TCorvanoPro1::sendEnded(const QString &error, ShareSession::SendKind kind)
{
    // The session's kind says which of its three sends ended; None changes nothing.
    switch (kind) {
    case ShareSession::SendKind::Photo:
        photoSent(error);
        return;
    case ShareSession::SendKind::Package:
        ShrSendProgress->setVisible(false);
        ShrCancelBtn->setVisible(false);
        // Clears the busy cursor that SendPackageFile put on the button.
        ShrSend2Btn->unsetCursor();
        Label7->setText(
            error.isEmpty()
                ? tr("Slide show %1 sent to %2.").arg(m_sendingShow, CMBUSERS->currentText())
                : tr("The slide show %1 was not sent: %2").arg(m_sendingShow, error));
        return;
    case ShareSession::SendKind::AccountSettings:
        ShrSendProgress->setVisible(false);
        ShrCancelBtn->setVisible(false);
        // The link's reasons never quote the message, so no password reaches the status line.
        Label7->setText(error.isEmpty()
                            ? tr("Account settings sent to %1.").arg(CMBUSERS->currentText())
                            : tr("The account settings were not sent: %1").arg(error));
        return;
    case ShareSession::SendKind::None:
        return;
    }
}

void TCorvanoPro1::photoSent(const QString &error)
{
    ShrSendProgress->setVisible(false);
    ShrCancelBtn->setVisible(false);
    Label7->setText(error.isEmpty() ? tr("Photo sent to %1.").arg(CMBUSERS->currentText())
                                    : tr("The photo was not sent: %1").arg(error));
}

void TCorvanoPro1::sendAccountSettings(const QByteArray &message)
{
    // Checks for a chosen peer before the question, so the person is not asked about a send that
    // cannot start.
    const int chosen = m_share.chosenPeer();
    if (chosen < 0) {
        dialogs().notice(this, tr("Choose the peer on the Share tab first: the account settings "
                                  "were not sent."));
        return;
    }
    // The chosen index points into the session's peer list, whose text names the peer in the
    // question.
    const QString peer = m_share.peers().at(chosen).text;
    if (!dialogs().ask(this, tr("Do you want to Send the account settings, with their "
                                "passwords, to %1 ?")
                                 .arg(peer)))
        return;
    // Only a send that started shows progress; the other outcomes leave the status line unchanged
    // here.
    if (m_share.sendAccountSettings(message) == ShareSession::SendStart::Started)
        showSendStarted();
}

void TCorvanoPro1::photoReceived(const QImage &picture)
{
    Image4->setScaledContents(true);
    Image4->setPixmap(QPixmap::fromImage(picture));
    // A received photo is always shown, but it is saved to the download folder only when
    // AUTORUN_FLG is set.
    if (!AUTORUN_FLG)
        return;
    const ShareSession::Kept kept = m_share.keepReceivedPhoto(picture, DWNLDPICTPATH);
    if (!kept.error.isEmpty())
        dialogs().errorReport(this, kept.error);
}

void TCorvanoPro1::receiveFailed(const QString &text)
{
    // An arrival that ended this way no longer shows as arriving.
    ShrImportProgress->setVisible(m_importer.isRunning());
    Label7->setText(tr("A stream from a peer was not kept."));
    dialogs().errorReport(this, text);
}

void TCorvanoPro1::CldMovBtnClick()
{
    Image3->setScaledContents(true);
    // Copies the received picture and its caption to the send side, so they can be sent on.
    Image3->setPixmap(Image4->pixmap());
    Edit3->setText(Edit4->text());
}

void TCorvanoPro1::ShrSend2BtnClick()
{
    // Does nothing without a chosen show, or while a package is still being packed, so a second
    // click is ignored.
    if (CMBSHRSLS2->count() == 0 || CMBSHRSLS2->currentIndex() < 0 || m_packing.isRunning())
        return;
    const QString name = CMBSHRSLS2->currentText();
    if (!askSendSlideShow(name))
        return;
    const std::vector<TransferPackage::ShowFile> files =
        TransferPackage::showFiles(ClientDataSet1, ClientDataSet2, name);
    // Checks that every file is there before anything changes; a missing file stops the send with
    // a report.
    if (const QString missing = TransferPackage::checkShowFiles(files, name); !missing.isEmpty()) {
        dialogs().errorReport(this, missing);
        return;
    }
    m_sendingShow = name;
    // The send buttons are off while packing; slideShowPacked turns them back on from the
    // session's state.
    showSendEnabled(false);
    ShrSendProgress->setRange(0, 0);
    ShrSendProgress->setFormat(tr("Packing %1").arg(name));
    ShrSendProgress->setVisible(true);
    // Packing runs on QtConcurrent's pool with the current time taken now. When it finishes,
    // m_packing calls slideShowPacked on this thread.
    m_packing.setFuture(QtConcurrent::run(&TransferPackage::writePackage, files, ROOTPATH, name,
                                          chosenPeerText(), appClock().now(), ZipProgress{}));
}

void TCorvanoPro1::slideShowPacked()
{
    // The result is read only after the finished signal, so this call does not wait.
    const TransferPackage::BuildResult built = m_packing.result();
    ShrSendProgress->setVisible(false);
    showSendEnabled(m_share.sendEnabled());
    if (!built.error.isEmpty()) {
        dialogs().errorReport(this, built.error);
        return;
    }
    // m_sendingShow still holds the name set at the click, since only one packing runs at a time.
    SendPackageFile(built.packagePath, m_sendingShow);
}

bool TCorvanoPro1::askSendSlideShow(const QString &name)
{
    return dialogs().ask(this, QStringLiteral("Do you want to Send this Slide Show - ") + name +
                                   QStringLiteral(" to selected PC or Device ?"));
}

QString TCorvanoPro1::chosenPeerText() const
{
    const int chosen = m_share.chosenPeer();
    // With no peer chosen the text is empty.
    return chosen >= 0 ? m_share.peers().at(chosen).text : QString();
}

// Builds the package on this thread while the caller waits. It returns empty when the person says
// No or the build fails.
QString TCorvanoPro1::SendSlideShow(const QString &name)
{
    if (!askSendSlideShow(name))
        return {};
    const TransferPackage::BuildResult built = TransferPackage::buildPackage(
        ClientDataSet1, ClientDataSet2, ROOTPATH, name, chosenPeerText(), appClock().now());
    if (!built.error.isEmpty()) {
        dialogs().errorReport(this, built.error);
        return {};
    }
    return built.packagePath;
}

void TCorvanoPro1::SendPackageFile(const QString &packagePath, const QString &showName)
{
    const int chosen = m_share.chosenPeer();
    // With no peer chosen nothing is sent and nothing is said.
    if (chosen < 0)
        return;
    const QString description =
        TransferPackage::packageDescription(showName, m_share.peers().at(chosen).text);
    switch (m_share.sendPackage(packagePath, description)) {
    case ShareSession::SendStart::Started:
        // Set here as well, so sendEnded's Package case can name the show whichever path started
        // the send.
        m_sendingShow = showName;
        ShrSend2Btn->setCursor(Qt::BusyCursor);
        showSendStarted();
        return;
    case ShareSession::SendStart::NotSent:
        Label7->setText(tr("The slide show %1 was not sent: the peer is not connected or another "
                           "send is still running.")
                            .arg(showName));
        return;
    case ShareSession::SendStart::NoPhoto:
    case ShareSession::SendStart::NoPeer:
        return;
    }
}

void TCorvanoPro1::ShrEMailBtnClick()
{
    const int index = CMBSHRSLS->currentIndex();
    if (CMBSHRSLS->count() == 0 || index < 0)
        return;
    // The link-send combo follows this one when it has an entry at the same index.
    if (index < CMBSHRSLS2->count())
        CMBSHRSLS2->setCurrentIndex(index);
    const QString name = CMBSHRSLS->currentText();
    TabControl1->setCurrentWidget(TabItem4);
    const QString package = SendSlideShow(name);
    if (package.isEmpty())
        return; // no package of an earlier build is attached in its place
    // The EMail tab is active: the package goes into a new message rather than over the link.
    emit slideShowMailRequested(package, QStringLiteral("Send Slide Show - ") + name);
}

void TCorvanoPro1::showPackageArriving(const QString &show, const QString &sender, qint64 received,
                                       qint64 total)
{
    // The bar is the import's once the question is answered.
    if (m_importer.isRunning())
        return;
    ShrImportProgress->setRange(0, int(std::max<qint64>(1, total / 1024)));
    ShrImportProgress->setValue(int(received / 1024));
    ShrImportProgress->setFormat(
        tr("%1 from %2: %3 of %4 MB").arg(show, sender, megabytes(received), megabytes(total)));
    // The bar stays in view only until every byte has arrived.
    ShrImportProgress->setVisible(received < total);
    // The status line announces the arrival once, at the first report with nothing received yet.
    if (received == 0)
        Label7->setText(tr("Slide show %1 is arriving from %2.").arg(show, sender));
}

void TCorvanoPro1::accountSettingsArrived(const QString &sender)
{
    Label7->setText(tr("Account settings from %1 arrived and were not taken.").arg(sender));
}

void TCorvanoPro1::offerReceivedPackage(const ReceivedPackage &package)
{
    ShrImportProgress->setVisible(false);
    // Only one import runs at a time; a package that arrives meanwhile waits in the inbox.
    if (m_importer.isRunning()) {
        m_share.inbox().postpone(); // offered again when the import in hand ends
        return;
    }
    // A package left by an earlier run also shows its arrival time, in the locale's short format.
    QString text = package.earlier
                       ? tr("Slide show %1 from %2 arrived on %3 and was not answered yet.")
                             .arg(package.showName, package.sender,
                                  QLocale().toString(package.arrived, QLocale::ShortFormat))
                       : tr("Slide show %1 arrived from %2.").arg(package.showName, package.sender);
    // The words on the earlier run stay in view beside the package that run left.
    if (const QString note = package.earlier ? m_share.takeStartNote() : QString(); !note.isEmpty())
        text = note + QLatin1Char(' ') + text;
    Label7->setText(text);
    // When the person says No or the import cannot start, the package is set aside with an empty
    // reason, which reads as not added.
    if (!offerPackageImport(package.path, package.showName, package.showName))
        keepReceivedPackage(package.showName, QString());
}

// Sets the offered package aside in the download folder; why is the reason it was not added,
// empty when the person said No.
void TCorvanoPro1::keepReceivedPackage(const QString &show, const QString &why)
{
    // The inbox sets the offered package aside in the download folder and reports either its path
    // or an error.
    const PackageInbox::Kept kept = m_share.inbox().keep(DWNLDPICTPATH);
    QString text = why.isEmpty() ? tr("The slide show %1 was not added.").arg(show)
                                 : tr("The received slide show was not added: %1").arg(why);
    // Either the kept path or the keeping error is appended to the reason.
    text += QLatin1Char(' ') +
            (kept.error.isEmpty() ? tr("Its package is kept as %1.").arg(kept.path) : kept.error);
    Label7->setText(text);
}

bool TCorvanoPro1::offerPackageImport(const QString &packagePath, const QString &name,
                                      const QString &announcedShow)
{
    // Answering No returns false, so the caller sets the package aside.
    if (!dialogs().ask(this, QStringLiteral("Do You want to Add this Photo Album or Slide Show ") +
                                 name + QStringLiteral(" just Sent ?")))
        return false;
    ShrImportProgress->setRange(0, 0);
    ShrImportProgress->setFormat(QString());
    ShrImportProgress->setVisible(true);
    // If the import cannot start, its busy bar is hidden again and false is returned.
    if (m_importer.start(packagePath, ROOTPATH, currentPhotoSettings(), appClock().now(),
                         PackageLimits::fromSettings(AppSettings(ROOTPATH)), announcedShow))
        return true;
    ShrImportProgress->setVisible(false);
    return false;
}

void TCorvanoPro1::showImportProgress(const ImportProgress &progress)
{
    // The bar counts kilobytes; its text the files.
    ShrImportProgress->setRange(0, int(std::max<qint64>(1, progress.totalBytes / 1024)));
    ShrImportProgress->setValue(int(progress.bytes / 1024));
    ShrImportProgress->setFormat(tr("%1 of %2 files").arg(progress.files).arg(progress.totalFiles));
}

void TCorvanoPro1::packageImported(const ImportResult &result)
{
    ShrImportProgress->setVisible(false);
    // A package from the link is settled here; one saved from a mail is the mail's.
    const bool fromInbox = m_share.inbox().isOffered();
    if (!result.error.isEmpty()) {
        // A failed import from the link keeps the package along with the reason; one from a mail
        // only reports it.
        if (fromInbox)
            keepReceivedPackage(result.showName, result.error);
        else
            Label7->setText(tr("The received slide show was not added: %1").arg(result.error));
        return;
    }
    if (fromInbox)
        m_share.inbox().settle();
    if (!result.imported) {
        Label7->setText(tr("The received package held no slide show; its files are in Pictures."));
        return;
    }
    RefreshSlideShowNames();
    // The show that came is the one shown: its name is chosen and its tiles filled.
    const int index = CMBSLDSHW->findText(result.showName);
    // Changing the index runs the change handler. If the show is already the current one, the
    // handler is called directly so its tiles refresh.
    if (index >= 0 && index != CMBSLDSHW->currentIndex())
        CMBSLDSHW->setCurrentIndex(index); // its change handler shows the show
    else if (index >= 0)
        CMBSLDSHWChange(result.showName);
    Label7->setText(tr("Slide show %1 added: %2 photos added, %3 already in the show; %4 music "
                       "files added, %5 already in the show.")
                        .arg(result.showName)
                        .arg(result.photosAdded)
                        .arg(result.photosPresent)
                        .arg(result.musicAdded)
                        .arg(result.musicPresent));
}

void TCorvanoPro1::ShrAddBtnClick()
{
    if (CMBSHRSLS->count() == 0 || CMBSHRSLS->currentIndex() < 0)
        return;
    const QString show = CMBSHRSLS->currentText();
    // Adds the received preview picture, under the name in Label24, to the show chosen in
    // CMBSHRSLS.
    const AddToResult added = AddToSlideShow::addReceivedPhoto(
        Image4->pixmap().toImage(), Label24->text(), DWNLDPICTPATH, show, ClientDataSet1,
        currentPhotoSettings(), appClock().now());
    // A failure throws before the label or tiles change.
    if (!added.error.isEmpty())
        throw std::runtime_error(added.error.toStdString());
    Label24->setText(added.labelText);
    // The tiles are filled again only when they show the show the photo was added to.
    if (show == m_tilesShow)
        FillPhotoTiles();
}

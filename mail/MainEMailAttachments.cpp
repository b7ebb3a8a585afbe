// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the EMail tab's attachment list. While composing it names the files to send;
// for a received message it names its attachments, which are saved into the attachment folder
// under safe names, previewed, unpacked or added to the current slide show from there. Each
// entry carries what it stands for (AttachmentEntry); its text is only shown.
#include "core/CorvanoProM.h"

#include "mail/AttachmentEntry.h"
#include "mail/AttachmentStore.h"
#include "mail/OutgoingAttachment.h"
#include "mail/ZipUnpack.h"
#include "platform/services/AppSettings.h"
#include "platform/services/Dialogs.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kAttachFilter = QStringLiteral(
    "All Files|*.*|Photo Files|*.Jpg;*.jpeg;*.j2k;*.gif;*.tif;*.tiff;*.bmp;*.ico;*.tga|"
    "Media Files|*.avi;*.mpg;*.mp3;*.mp4;*.flv;*.wma;*.wmv|Wave Files|*.wav");
const QString kZipFilter = QStringLiteral("Zip Files|*.zip");
// The name a slide show travels under as an attachment.
const QString kPackageName = QStringLiteral("Transfer2.Zip");

bool isPictureExtension(const QString &extension)
{
    static const QStringList pictures{".jpg", ".jpeg", ".gif",  ".tif", ".tiff", ".png",
                                      ".bmp", ".ico",  ".icns", ".psd", ".wmp"};
    return pictures.contains(extension);
}

// The entry's extension with its dot, in lower case; empty when it has none.
QString extensionOf(const QString &entry)
{
    const QString name = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

void addEntry(QListWidget *list, const AttachmentEntry &entry)
{
    auto *item = new QListWidgetItem(entry.text(), list);
    item->setData(AttachmentEntry::Role, entry.toData());
}

AttachmentEntry entryOf(const QListWidgetItem *item)
{
    return AttachmentEntry::fromData(item->data(AttachmentEntry::Role));
}

} // namespace

QString TCorvanoPro1::attachmentFolder() const
{
    return rootFile(QStringLiteral("EMailAttm"));
}

void TCorvanoPro1::AttachBtnClick()
{
    if (EMAIL_MODE != QLatin1String("R")) {
        FileDialogRequest request;
        request.filter = kAttachFilter;
        const std::optional<QStringList> chosen = dialogs().openFiles(this, request);
        if (!chosen || chosen->isEmpty())
            return;
        const AttachResult checked = OutgoingAttachment::checkFile(
            chosen->constFirst(), OutgoingAttachment::maxBytes(ROOTPATH));
        if (!checked.error.isEmpty()) {
            dialogs().errorReport(this, checked.error);
            return;
        }
        addEntry(ListBox5, AttachmentEntry::localFile(checked.path));
        return;
    }
    if (ListBox5->count() == 0)
        return;
    if (!ListBox5->currentItem())
        ListBox5->setCurrentRow(0);
    const QString saved = saveSelectedAttachment();
    if (saved.isEmpty())
        return;
    if (!isPictureExtension(extensionOf(saved))) {
        Label7->setText(tr("%1 is no picture; it was saved but not added to the slide show.")
                            .arg(QFileInfo(saved).fileName()));
        return;
    }
    if (m_tilesShow == m_session.CURSLIDESHOW())
        AddPhotoTile(saved, -1);
    SavePhotoEntry(saved, QStringLiteral("A"));
    ClientDataSet1.SaveToFile();
}

void TCorvanoPro1::SaveAttBtnClick()
{
    saveSelectedAttachment();
}

// Saves the received attachment the list has selected into the attachment folder; its path
// there (also for a file already in that folder), or empty when the entry is no attachment of a
// received message. A slide show package is offered for import.
QString TCorvanoPro1::saveSelectedAttachment()
{
    const QListWidgetItem *item = ListBox5->currentItem();
    if (ListBox5->count() == 0 || !item)
        return {};
    const AttachmentEntry entry = entryOf(item);
    if (entry.kind == AttachmentEntry::Kind::FolderFile)
        return entry.path;
    if (entry.kind != AttachmentEntry::Kind::ReceivedPart)
        return {};
    QString error;
    const QString saved = AttachmentStore(attachmentFolder()).save(entry.part, &error);
    if (saved.isEmpty())
        throw std::runtime_error(
            tr("The attachment %1 was not saved: %2").arg(entry.text(), error).toStdString());
    Label7->setText(tr("Saved as %1").arg(saved));
    if (entry.text() == kPackageName)
        offerPackageImport(saved, entry.text());
    return saved;
}

void TCorvanoPro1::DellAttBtnClick()
{
    QListWidgetItem *item = ListBox5->currentItem();
    if (ListBox5->count() == 0 || !item)
        return;
    if (!dialogs().ask(this, QStringLiteral("Do you want to Delete this Attachment - ") +
                                 item->text() + QStringLiteral(" ?")))
        return;
    delete ListBox5->takeItem(ListBox5->row(item));
}

void TCorvanoPro1::ListBox5DblClick()
{
    const QListWidgetItem *item = ListBox5->currentItem();
    if (ListBox5->count() == 0 || !item)
        return;
    const AttachmentEntry entry = entryOf(item);
    const QString extension = extensionOf(entry.text());
    const QString path =
        entry.kind == AttachmentEntry::Kind::LocalFile ? entry.path : saveSelectedAttachment();
    if (path.isEmpty())
        return;
    if (isPictureExtension(extension)) {
        openPreview(path, QImage());
        TabControl1->setCurrentWidget(TabItem1);
        return;
    }
    if (extension != QLatin1String(".zip"))
        return;
    const AppSettings settings(ROOTPATH);
    ZipUnpackLimits limits;
    limits.maxEntryBytes =
        settings.number(QStringLiteral("Mail/MaxAttachmentBytes"), limits.maxEntryBytes);
    limits.maxTotalBytes =
        settings.number(QStringLiteral("Mail/MaxMessageBytes"), limits.maxTotalBytes);
    const ZipUnpackResult unpacked = unpackZipAttachment(path, attachmentFolder(), limits);
    if (!unpacked.error.isEmpty())
        throw std::runtime_error(
            tr("%1 was not unpacked: %2").arg(entry.text(), unpacked.error).toStdString());
    ListBox5->clear();
    for (const QString &written : unpacked.paths)
        addEntry(ListBox5, AttachmentEntry::folderFile(written));
}

void TCorvanoPro1::Edit20DblClick()
{
    FileDialogRequest request;
    request.filter = kZipFilter;
    request.mustExist = false; // a new name may be typed
    const std::optional<QStringList> chosen = dialogs().openFiles(this, request);
    if (chosen && !chosen->isEmpty() && !chosen->constFirst().isEmpty())
        Edit20->setText(chosen->constFirst() + QStringLiteral(".zip"));
}

void TCorvanoPro1::startSlideShowMail(const QString &packagePath, const QString &subject)
{
    TabControl1->setCurrentWidget(TabItem4);
    // The message carries a copy of its own: the next Send or EMail of a show builds the root
    // folder's package anew while this message may still wait to be sent.
    const AttachResult kept = OutgoingAttachment::keepPackage(
        packagePath, rootFile(QStringLiteral("Temp")), OutgoingAttachment::maxBytes(ROOTPATH));
    if (!kept.error.isEmpty()) {
        dialogs().errorReport(this, kept.error);
        return;
    }
    // From receive mode this opens a new message; while composing it sends what is composed.
    EMSendBtnClick();
    Edit19->setText(subject);
    Memo1->appendPlainText(subject);
    addEntry(ListBox5, AttachmentEntry::localFile(kept.path));
    TabControl1->setCurrentWidget(TabItem4);
}

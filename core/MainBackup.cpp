// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: copying the four table files to a chosen folder and back.
#include "core/CorvanoProM.h"

#include "platform/services/Dialogs.h"
#include "platform/services/FileNames.h"

#include <QFile>

void TCorvanoPro1::TabControl2Change()
{
    updateOptionsButtonCaption();
}

void TCorvanoPro1::RDBACKREST1Change()
{
    updateOptionsButtonCaption();
}

void TCorvanoPro1::RDBACKREST2Change()
{
    updateOptionsButtonCaption();
}

void TCorvanoPro1::updateOptionsButtonCaption()
{
    if (TabControl2->currentWidget() != TabItem8)
        OSaveBtn->setText(QStringLiteral("Save"));
    else if (RDBACKREST1->isChecked())
        OSaveBtn->setText(QStringLiteral("Backup"));
    else if (RDBACKREST2->isChecked())
        OSaveBtn->setText(QStringLiteral("Restore"));
}

bool TCorvanoPro1::askReplace(const QString &path)
{
    return dialogs().ask(this,
                         QStringLiteral("File: ") + path +
                             QStringLiteral(" AlreadyExists. Do you want to Replace the File ?"));
}

namespace {

// The table files a backup holds.
const QString kTableFiles[] = {QStringLiteral("SlideShow.cds"), QStringLiteral("SlideShowAud.cds"),
                               QStringLiteral("Options.cds"), QStringLiteral("EMailCfg.cds")};

// "A, B and C"
QString listed(const QStringList &names)
{
    if (names.size() < 2)
        return names.value(0);
    return QCoreApplication::translate("TCorvanoPro1", "%1 and %2")
        .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
}

} // namespace

void TCorvanoPro1::BackupFiles()
{
    FileDialogRequest request;
    request.title = tr("Backup: choose the folder to copy the files into (the file name is not "
                       "used)");
    request.fileName = QStringLiteral("Backup.d");
    const std::optional<QString> chosen = dialogs().saveFile(this, request);
    if (!chosen)
        return;
    WKFOLDER = FileNames::folderOf(*chosen);

    // Opening the tables again applies the saved options, which hold a window placement and a
    // start-up show: a backup must leave the window and the show on screen as they were.
    const QRect placement = geometry();
    const QString shown = CMBSLDSHW->currentText();
    const QString current = m_session.CURSLIDESHOW();
    const auto keepView = [&] {
        setGeometry(placement);
        {
            const QSignalBlocker blocker(CMBSLDSHW);
            setComboText(CMBSLDSHW, shown);
        }
        m_session.setCurrentShow(current);
        FillPhotoTiles();
        FillMusicTiles();
    };
    QStringList written;
    const auto backup = [&](Table &table, const QString &fileName) {
        if (backupTable(table, fileName))
            written.append(fileName);
    };
    try {
        const QSignalBlocker blocker(CMBSLDSHW);
        backup(ClientDataSet1, QStringLiteral("SlideShow.cds"));
        backup(ClientDataSet2, QStringLiteral("SlideShowAud.cds"));
        OpenSlideShowTable();
        OpenSlideShowMusicTable();
        backup(ClientDataSet3, QStringLiteral("Options.cds"));
        OpenOptionsTable();
        backup(ClientDataSet10, QStringLiteral("EMailCfg.cds"));
        OpenMailAccountTable();
    } catch (...) {
        keepView();
        throw;
    }
    keepView();
    const QString done = written.isEmpty()
                             ? tr("Backup done: nothing was written to %1.").arg(WKFOLDER)
                             : tr("Backup done: %1 written to %2.").arg(listed(written), WKFOLDER);
    Label7->setText(done);
    dialogs().message(this, done);
}

bool TCorvanoPro1::backupTable(Table &table, const QString &fileName)
{
    const QString target = FileNames::inFolder(WKFOLDER, fileName);
    if (QFile::exists(target) && !askReplace(target))
        return false;
    table.setFileName(target);
    try {
        table.SaveToFile(target);
    } catch (...) {
        // The table must go on writing to the root folder, not to the failed backup target.
        table.setFileName(rootFile(fileName));
        throw;
    }
    table.Close();
    return true;
}

void TCorvanoPro1::RestoreFiles()
{
    FileDialogRequest request;
    request.title = tr("Restore: choose any file in the folder that holds the backup");
    request.filter = QStringLiteral("CDS Files|*.CDS");
    // Propose a table file of the folder used last, and no name at all rather than one the
    // dialog would then reject as missing.
    if (!WKFOLDER.isEmpty()) {
        request.initialDir = WKFOLDER;
        for (const QString &name : kTableFiles) {
            if (QFile::exists(FileNames::inFolder(WKFOLDER, name))) {
                request.fileName = name;
                break;
            }
        }
    }
    const std::optional<QStringList> chosen = dialogs().openFiles(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    WKFOLDER = FileNames::folderOf(chosen->constFirst());

    QStringList restored;
    const auto restore = [&](Table &table, const QString &fileName) {
        const bool done = restoreTable(table, fileName);
        if (done)
            restored.append(fileName);
        return done;
    };
    // The restored entries have other IDs: the tiles and the playlist take the new ones at once.
    if (restore(ClientDataSet1, QStringLiteral("SlideShow.cds"))) {
        m_session.relink([this](const QString &show, const QString &path) {
            return SlideShowStore::entryId(ClientDataSet1, show, path);
        });
        FillPhotoTiles();
    }
    if (restore(ClientDataSet2, QStringLiteral("SlideShowAud.cds")))
        FillMusicTiles();
    const bool options = restore(ClientDataSet3, QStringLiteral("Options.cds"));
    restore(ClientDataSet10, QStringLiteral("EMailCfg.cds"));
    QString done =
        restored.isEmpty()
            ? tr("Restore done: %1 holds no file to restore, or none was chosen; nothing was "
                 "changed.")
                  .arg(WKFOLDER)
            : tr("Restore done: %1 restored from %2.").arg(listed(restored), WKFOLDER);
    if (options)
        done += QLatin1Char(' ') + tr("The restored options take effect at the next start.");
    Label7->setText(done);
    dialogs().message(this, done);
}

bool TCorvanoPro1::restoreTable(Table &table, const QString &fileName)
{
    const QString source = FileNames::inFolder(WKFOLDER, fileName);
    const QString current = rootFile(fileName);
    if (!QFile::exists(source))
        return false;
    if (QFile::exists(current) && !askReplace(current))
        return false;
    // Read the backup before touching the current table, so that an unreadable backup leaves
    // everything as it was.
    if (ClientDataSet4)
        ClientDataSet4->Close();
    ClientDataSet4 = std::make_unique<Table>(table.fieldDefs());
    ClientDataSet4->LoadFromFile(source);
    table.Close();
    table.setFileName(current);
    try {
        ClientDataSet4->SaveToFile(current);
    } catch (...) {
        table.Open(); // the save is atomic: the current file is still the old one
        throw;
    }
    table.Open();
    return true;
}

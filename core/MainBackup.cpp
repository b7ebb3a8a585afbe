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

} // namespace

void TCorvanoPro1::BackupFiles()
{
    FileDialogRequest request;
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
    try {
        const QSignalBlocker blocker(CMBSLDSHW);
        backupTable(ClientDataSet1, QStringLiteral("SlideShow.cds"));
        backupTable(ClientDataSet2, QStringLiteral("SlideShowAud.cds"));
        OpenSlideShowTable();
        OpenSlideShowMusicTable();
        backupTable(ClientDataSet3, QStringLiteral("Options.cds"));
        OpenOptionsTable();
        backupTable(ClientDataSet10, QStringLiteral("EMailCfg.cds"));
        OpenMailAccountTable();
    } catch (...) {
        keepView();
        throw;
    }
    keepView();
}

void TCorvanoPro1::backupTable(Table &table, const QString &fileName)
{
    const QString target = FileNames::inFolder(WKFOLDER, fileName);
    if (QFile::exists(target) && !askReplace(target))
        return;
    table.setFileName(target);
    try {
        table.SaveToFile(target);
    } catch (...) {
        // The table must go on writing to the root folder, not to the failed backup target.
        table.setFileName(rootFile(fileName));
        throw;
    }
    table.Close();
}

void TCorvanoPro1::RestoreFiles()
{
    FileDialogRequest request;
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

    // The restored entries have other IDs: the tiles and the playlist take the new ones at once.
    if (restoreTable(ClientDataSet1, QStringLiteral("SlideShow.cds"))) {
        m_session.relink([this](const QString &show, const QString &path) {
            return SlideShowStore::entryId(ClientDataSet1, show, path);
        });
        FillPhotoTiles();
    }
    if (restoreTable(ClientDataSet2, QStringLiteral("SlideShowAud.cds")))
        FillMusicTiles();
    restoreTable(ClientDataSet3, QStringLiteral("Options.cds"));
    restoreTable(ClientDataSet10, QStringLiteral("EMailCfg.cds"));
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

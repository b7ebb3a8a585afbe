// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the slide show store routines and the Slide Shows tab.
#include "core/CorvanoProM.h"

#include "platform/services/DialogFolder.h"
#include "platform/services/Dialogs.h"
#include "platform/services/SystemServices.h"
#include "slideshows/SlideShowFiles.h"

#include <QFile>

namespace {

const QString kMultiSelectTitle =
    QStringLiteral("Use Shift and Control Keys for Multiple Selections");
const QColor kNoExtensionColor = QColor::fromRgba(0xFFFF00FFu);
constexpr int kAllPictureFiles = 9; // the dialog's type list counts from 1

} // namespace

// The match is exact and case-sensitive, so "Holiday" and "holiday" count as two different shows.
bool TCorvanoPro1::SlideShowExists(const QString &name) const
{
    return CMBSLDSHW->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void TCorvanoPro1::SavePhotoEntry(const QString &path, const QString &mode)
{
    // In edit mode the show comes from the table's current row, so the caller must first put the
    // cursor on the entry, as TVSaveBtnClick does with locateEntry.
    const bool append = mode == QLatin1String("A");
    // An edited entry stays in its own slide show, whatever show is current meanwhile.
    const QString show = append ? m_session.CURSLIDESHOW()
                                : ClientDataSet1.field(QStringLiteral("SLSName")).toString();
    SlideShowStore::writePhoto(ClientDataSet1, show, path, currentPhotoSettings(), append,
                               appClock().now());
}

void TCorvanoPro1::SaveMusicEntry(const QString &path, const QString &mode)
{
    // Only appending is done for music; any other mode writes nothing.
    if (mode != QLatin1String("A"))
        return;
    SlideShowStore::writeMusic(ClientDataSet2, m_session.CURSLIDESHOW(), path, appClock().now());
}

void TCorvanoPro1::AddPhotoTile(const QString &path, int id)
{
    const QString title = SlideShowFiles::tileTitle(path);
    const QString badge = SlideShowFiles::tileBadge(path);
    // addTile's return value is the index that every setter below addresses.
    const int i = TileList1->addTile();
    TileList1->setRowHeight(0);
    TileList1->setColumnWidth(0);
    TileList1->setBadge(i, badge);
    TileList1->setCaption(i, title);
    TileList1->setNotes(i, title);
    TileList1->setDataString(i, path);
    // An empty badge from tileBadge marks the tile with its own background colour and leaves out
    // its detail caption and notes.
    if (badge.isEmpty()) {
        TileList1->setBackgroundColor(i, kNoExtensionColor); // no detail view either
    } else {
        TileList1->setDetailCaption(i, title);
        TileList1->setDetailNotes(i, path);
    }
    // A file that no longer exists still gets its tile, only without a picture.
    if (QFile::exists(path))
        TileList1->loadPicture(i, path);
    // The tag keeps the table's ID. Later routines find the entry again from it together with
    // m_tilesShow.
    TileList1->setTag(i, id);
}

void TCorvanoPro1::AddMusicTile(const QString &path, int id)
{
    const QString title = SlideShowFiles::tileTitle(path);
    const int i = TileList2->addTile();
    TileList2->setRowHeight(0);
    TileList2->setColumnWidth(0);
    TileList2->setBadge(i, SlideShowFiles::tileBadge(path));
    TileList2->setCaption(i, title);
    TileList2->setNotes(i, title);
    TileList2->setDetailCaption(i, title);
    // The trimmed path is the tile's data, which SLSRunBtnClick hands to the player; the detail
    // notes keep the path as given.
    TileList2->setDataString(i, path.trimmed());
    TileList2->setDetailNotes(i, path);
    TileList2->setTag(i, id);
}

void TCorvanoPro1::InitSlideShow()
{
    m_session.clear();
    m_loosePhoto.clear();
}

void TCorvanoPro1::CMBSLDSHWChange(const QString &text)
{
    // An empty text leaves the current show and its tiles unchanged.
    if (text.isEmpty())
        return;
    Label7->setText(QStringLiteral("Edit ") + text +
                    QStringLiteral(" Select Features per Photo using View Tab."));
    m_session.setCurrentShow(text);
    FillPhotoTiles();
    FillMusicTiles();
}

void TCorvanoPro1::CMBSLDSHWClick()
{
    FOCUSCONTROL = QStringLiteral("CMBSLDSHW");
}

void TCorvanoPro1::CMBSLDSHWKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        AddSlideShowFiles();
}

void TCorvanoPro1::SSOpenBtnClick()
{
    AddSlideShowFiles();
}

// The combo's current text becomes m_tilesShow, the show that the click, delete, save and run
// routines use to locate entries. Because of that, the tiles must be refilled whenever the show
// changes.
void TCorvanoPro1::FillPhotoTiles()
{
    TileList1->setBold(EMBOLD_FLG);
    TileList1->beginUpdate();
    TileList1->clear();
    m_tilesShow = CMBSLDSHW->currentText();
    // The table is filtered down to the show's rows only while the tiles are built, and the tiles
    // follow the table's row order.
    ClientDataSet1.setFilter(SlideShowFiles::nameFilter(m_tilesShow));
    ClientDataSet1.setFiltered(true);
    for (ClientDataSet1.First(); !ClientDataSet1.Eof(); ClientDataSet1.Next())
        AddPhotoTile(ClientDataSet1.field(QStringLiteral("FilePath")).toString(),
                     ClientDataSet1.field(QStringLiteral("ID")).toInt());
    // Entries are found by show and ID, so the other routines need no selection.
    ClientDataSet1.setFiltered(false);
    TileList1->setPageIndex(0);
    TileList1->endUpdate();
}

void TCorvanoPro1::FillMusicTiles()
{
    TileList2->setBold(EMBOLD_FLG);
    TileList2->beginUpdate();
    TileList2->clear();
    m_tilesShow = CMBSLDSHW->currentText();
    ClientDataSet2.setFilter(SlideShowFiles::nameFilter(m_tilesShow));
    ClientDataSet2.setFiltered(true);
    for (ClientDataSet2.First(); !ClientDataSet2.Eof(); ClientDataSet2.Next())
        AddMusicTile(ClientDataSet2.field(QStringLiteral("FilePath")).toString().trimmed(),
                     ClientDataSet2.field(QStringLiteral("ID")).toInt());
    ClientDataSet2.setFiltered(false);
    TileList2->endUpdate();
    TileList2->setPageIndex(0);
}

void TCorvanoPro1::AddSlideShowFiles()
{
    // The dialog opens in the remembered folder; the folder is remembered again only when files
    // were chosen.
    const DialogFolder folder(ROOTPATH);
    FileDialogRequest request;
    request.title = kMultiSelectTitle;
    request.filter = WKFILTER + QStringLiteral(";|") + WKFILTER2;
    request.filterIndex = kAllPictureFiles;
    request.initialDir = folder.start();
    request.multiSelect = true;
    std::optional<QStringList> files = dialogs().openFiles(this, request);
    if (files)
        folder.remember(*files);
    // A cancelled dialog passes an empty list. addShowFiles still refreshes the tiles and saves
    // nothing.
    addShowFiles(files.value_or(QStringList()));
}

void TCorvanoPro1::addShowFiles(const QStringList &files)
{
    // With no show named in the box, the files go to "New Slide Show 1".
    const QString show = CMBSLDSHW->currentText().isEmpty() ? QStringLiteral("New Slide Show 1")
                                                            : CMBSLDSHW->currentText();
    m_session.setCurrentShow(show);
    // The photo table's filter is cleared before rows are appended, so the writes are not made
    // through a filtered view.
    ClientDataSet1.setFiltered(false);
    ClientDataSet1.setFilter(QString());
    // The lengths are checked for all files before any entry is written. A problem stops every
    // write and also keeps the name out of the boxes.
    const std::optional<QString> problem = SlideShowFiles::lengthProblem(show, files);
    if (problem) {
        dialogs().notice(this, *problem);
    } else if (!files.isEmpty()) {
        // Each file goes to the table that isMusic picks; anything that is not music is stored as
        // a photo.
        for (const QString &file : files) {
            if (SlideShowFiles::isMusic(file))
                SaveMusicEntry(file, QStringLiteral("A"));
            else
                SavePhotoEntry(file, QStringLiteral("A"));
        }
        // Both tables are written to disk, even when only one of them gained rows.
        ClientDataSet1.SaveToFile(rootFile(QStringLiteral("SlideShow.cds")));
        ClientDataSet2.SaveToFile(rootFile(QStringLiteral("SlideShowAud.cds")));
    }
    FillPhotoTiles();
    FillMusicTiles();
    // The name is added to the boxes only once, when no item with exactly that text exists yet.
    if (!problem && !SlideShowExists(show))
        addNameToLists(show, false);
}

void TCorvanoPro1::addNameToLists(const QString &name, bool withStartBox)
{
    // The start box joins the list only when asked; TVSaveBtnClick asks only when the show has
    // photos.
    QList<QComboBox *> boxes{CMBSLDSHW, CMBSHRSLS, CMBSHRSLS2};
    if (withStartBox)
        boxes.append(CMBSTRTSLS);
    for (QComboBox *box : boxes) {
        // Blocking the box's signals keeps the new item from running its change handlers, such as
        // CMBSLDSHWChange refilling the tiles.
        const QSignalBlocker blocker(box);
        const QString text = box->currentText();
        box->addItem(name);
        if (box->isEditable())
            box->setEditText(text); // adding an item to an empty box would select it
    }
}

void TCorvanoPro1::SLSRunBtnClick()
{
    QStringList photos, music;
    QList<int> ids;
    // Tiles are read in the order shown, and ids stays parallel to photos index by index.
    for (int i = 0; i < TileList1->count(); ++i) {
        photos.append(TileList1->dataString(i));
        ids.append(TileList1->tag(i));
    }
    for (int i = 0; i < TileList2->count(); ++i)
        music.append(TileList2->dataString(i));
    // The show run is m_tilesShow, the show whose tiles are listed, which can differ from text
    // typed into the box since.
    const Playlist::Loaded loaded = m_session.runShow(m_tilesShow, photos, ids, music);
    m_loosePhoto.clear();
    // The label changes only when something was left out of the playlist.
    const QString leftOut = Playlist::leftOutText(loaded.photosLeftOut, loaded.musicLeftOut);
    if (!leftOut.isEmpty())
        Label7->setText(leftOut);
    m_session.showPlayer();
    // The rotation comes from ListBox1's selection, or is an empty string when nothing is
    // selected.
    restartRotation();
    m_session.setRunState(SlideShowSession::RunState::Running);
}

void TCorvanoPro1::restartRotation()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    m_session.setRotation(item ? item->text() : QString());
}

void TCorvanoPro1::TileList1TileClick(int index)
{
    FOCUSCONTROL = QStringLiteral("TILELIST1");
    const QImage picture = TileList1->picture(index);
    openPreview(TileList1->dataString(index), picture);
    // The send slot gets the tile's thumbnail, fitted inside the slot with its proportions kept.
    Image3->setPixmap(QPixmap::fromImage(picture).scaled(Image3->size(), Qt::KeepAspectRatio));
    const QString title = TileList1->notes(index);
    Label3->setText(title);
    Label3TagString = TileList1->dataString(index);
    Label23->setText(title); // a tile title holds no folders
    Label8->setText(CMBSLDSHW->currentText());
    // FRMEDIT_FLG puts the View tab into editing: TVSaveBtnClick then rewrites this entry, and the
    // player's frames stop updating the preview. SKIP_FLG keeps TrackBar2Change from sending the
    // bars, which showPhotoSettings is about to set, to the player.
    FRMEDIT_FLG = true;
    SKIP_FLG = true;
    // A tile without an entry (tag -1) has no settings to show: the controls stay as they are.
    if (SlideShowStore::locateEntry(ClientDataSet1, m_tilesShow, TileList1->tag(index)))
        showPhotoSettings(SlideShowStore::readPhoto(ClientDataSet1));
    TabControl1->setCurrentWidget(TabItem1);
}

void TCorvanoPro1::TileList2TileClick(int)
{
    FOCUSCONTROL = QStringLiteral("TILELIST2");
}

void TCorvanoPro1::SLSDeleteBtnClick()
{
    const bool hasPhotos = TileList1->count() > 0;
    // FOCUSCONTROL, set by the click handlers, decides whether a photo, a music file or the whole
    // show is deleted.
    if (FOCUSCONTROL == QLatin1String("TILELIST1") && hasPhotos) {
        const int i = TileList1->selectedIndex();
        // No selection (index -1) or a No answer leaves everything as it is.
        if (i < 0 || !dialogs().ask(this, QStringLiteral("Do you want to Delete this Photo - ") +
                                              TileList1->caption(i) + QStringLiteral(" ?")))
            return;
        // An entry that cannot be located is not deleted, and its tile stays.
        if (!SlideShowStore::locateEntry(ClientDataSet1, m_tilesShow, TileList1->tag(i)))
            return;
        ClientDataSet1.Delete();
        ClientDataSet1.SaveToFile(rootFile(QStringLiteral("SlideShow.cds")));
        FillPhotoTiles();
    } else if (FOCUSCONTROL == QLatin1String("TILELIST2")) {
        // Music can be deleted whether or not the slide show still has photos.
        const int i = TileList2->selectedIndex();
        if (i < 0 ||
            !dialogs().ask(this, QStringLiteral("Do you want to Delete this Music File - ") +
                                     TileList2->caption(i) + QStringLiteral(" ?")))
            return;
        if (!SlideShowStore::locateEntry(ClientDataSet2, m_tilesShow, TileList2->tag(i)))
            return;
        ClientDataSet2.Delete();
        ClientDataSet2.SaveToFile(rootFile(QStringLiteral("SlideShowAud.cds")));
        FillMusicTiles();
    } else if (FOCUSCONTROL == QLatin1String("CMBSLDSHW")) {
        // A show can be removed only after both of its tile lists are empty.
        if (hasPhotos) {
            dialogs().notice(this, QStringLiteral("Slide Show has Photos. Please Delete Photos "
                                                  "before deleting Slide Show."));
        } else if (TileList2->count() > 0) {
            dialogs().notice(this, QStringLiteral("Slide Show has Music Files. Please Delete "
                                                  "Music before deleting Slide Show."));
        } else {
            const QString name = CMBSLDSHW->currentText();
            // The existence check catches a name typed into the box that no show has.
            if (!SlideShowExists(name) ||
                !dialogs().ask(this, QStringLiteral("Do you want to Delete this Slide Show ") +
                                         name + QStringLiteral(" ?")))
                return;
            // The name is removed from all four boxes with their signals blocked. The single call
            // to CMBSLDSHWChange afterwards then refreshes the tiles for whichever show became
            // current.
            for (QComboBox *box : {CMBSLDSHW, CMBSHRSLS, CMBSHRSLS2, CMBSTRTSLS}) {
                const QSignalBlocker blocker(box);
                const int at = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (at >= 0)
                    box->removeItem(at);
            }
            CMBSLDSHWChange(CMBSLDSHW->currentText());
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the View tab, where photos are opened and saved as slide shows, one stored
// photo's effect settings are edited and the player is steered live.
#include "core/CorvanoProM.h"

#include "platform/scene3d/PlayerScene.h"
#include "platform/services/DialogFolder.h"
#include "platform/services/Dialogs.h"
#include "platform/services/FileNames.h"
#include "platform/services/HandlerGuard.h"
#include "slideshows/SlideShowFiles.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kMultiSelectTitle =
    QStringLiteral("Use Shift and Control Keys for Multiple Selections");

// Returns an empty string when the list has no current item.
QString selectedText(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item ? item->text() : QString();
}

void selectText(QListWidget *list, const QString &text)
{
    // Text without an exact match leaves the list's selection as it was.
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (!found.isEmpty())
        list->setCurrentItem(found.first());
}

// A new photo in the preview starts without adjustments, and so do the bars that show them.
void resetAdjustmentBars(QSlider *brightness, QSlider *hue, QSlider *sharpness)
{
    // The blocked signals keep the reset from running TrackBar4Change to TrackBar6Change, which
    // would each filter the preview.
    for (QSlider *bar : {brightness, hue, sharpness}) {
        const QSignalBlocker blocker(bar);
        bar->setValue(0);
    }
}

} // namespace

double TCorvanoPro1::trackValue(const QSlider *bar)
{
    // The bars hold hundredths; for example, 150 gives 1.5.
    return bar->value() / 100.0;
}

void TCorvanoPro1::setTrackValue(QSlider *bar, double value)
{
    // Rounding instead of truncating keeps stored values stable; for example, 0.29 * 100 is
    // slightly below 29 as a double, yet it still gives 29.
    bar->setValue(int(std::lround(value * 100)));
}

PhotoSettings TCorvanoPro1::currentPhotoSettings() const
{
    PhotoSettings s;
    s.tranTime = SpinBox2->value();
    s.tranEffect = selectedText(ListBox4);
    s.object = CMBOBJECTS->currentText();
    s.color = ColorBox1->color().rgba();
    s.depth = trackValue(TrackBar1);
    s.height = trackValue(TrackBar2);
    s.width = trackValue(TrackBar3);
    s.movement = selectedText(ListBox1);
    s.movement2 = selectedText(ListBox2);
    s.moveTime = SpinBox1->value();
    // "B" stands for the back radio, "L" for the light radio, and an empty code means neither is
    // checked.
    s.lightCode = RDBACK->isChecked()    ? QStringLiteral("B")
                  : RDLIGHT->isChecked() ? QStringLiteral("L")
                                         : QString();
    return s;
}

void TCorvanoPro1::showPhotoSettings(const PhotoSettings &s)
{
    {
        // Showing a stored colour is not a colour choice for the running player.
        const QSignalBlocker b1(ColorPicker1), b2(ColorQuad1), b3(ColorBox1);
        // The colour arrives in the rgba form that currentPhotoSettings stores.
        const QColor color = QColor::fromRgba(s.color);
        ColorPicker1->setColor(color);
        ColorQuad1->setColor(color);
        ColorBox1->setColor(color);
    }
    SpinBox1->setValue(s.moveTime);
    SpinBox2->setValue(s.tranTime);
    // An object name the combo does not hold leaves the combo's current object unchanged.
    const int object = CMBOBJECTS->findText(s.object.trimmed(), Qt::MatchExactly);
    if (object >= 0)
        CMBOBJECTS->setCurrentIndex(object);
    setTrackValue(TrackBar1, s.depth);
    setTrackValue(TrackBar2, s.height);
    setTrackValue(TrackBar3, s.width);
    selectText(ListBox1, s.movement);
    selectText(ListBox2, s.movement2);
    selectText(ListBox4, s.tranEffect);
    // An empty or unknown light code leaves the radio buttons as they are.
    if (s.lightCode == QLatin1String("B"))
        RDBACK->setChecked(true);
    else if (s.lightCode == QLatin1String("L"))
        RDLIGHT->setChecked(true);
}

void TCorvanoPro1::TVNewBtnClick()
{
    InitSlideShow();
}

void TCorvanoPro1::TVOpnBtnClick()
{
    // Clearing SKIP_FLG lets changes of the size bars reach the player again.
    SKIP_FLG = false;
    const DialogFolder folder(ROOTPATH);
    FileDialogRequest request;
    request.title = kMultiSelectTitle;
    request.filter = WKFILTER + QStringLiteral(";|") + WKFILTER2;
    // HLDFILT_INDEX carries the file type chosen last time into this dialog.
    request.filterIndex = HLDFILT_INDEX;
    request.defaultExt = QStringLiteral("jpg");
    request.initialDir = folder.start();
    request.multiSelect = true;
    const std::optional<QStringList> files = dialogs().openFiles(this, request);
    if (!files || files->isEmpty())
        return; // nothing chosen: the player is left as it is
    folder.remember(*files);
    HLDFILT_INDEX = dialogs().lastFilterIndex();
    openLooseFiles(*files);
}

void TCorvanoPro1::openLooseFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    SKIP_FLG = false;
    const SlideShowSession::Opened opened = m_session.openFiles(files);
    // Only a single photo opened alone is recorded as m_loosePhoto, for TVSaveBtnClick to keep.
    if (files.size() == 1 && !SlideShowFiles::isMusic(files.first()))
        m_loosePhoto = files.first();
    const QString leftOut = Playlist::leftOutText(opened.photosLeftOut, opened.musicLeftOut);
    if (!leftOut.isEmpty())
        Label7->setText(leftOut);
    Label3->setText(files.first());
    m_session.showPlayer();
    m_session.putOnStage(PlayerScene::Cube);
    restartRotation();
    m_session.setRunState(SlideShowSession::RunState::Running);
    Label8->setText(QStringLiteral("Click Save to Keep."));
    // The show name here is a default. The name actually saved comes from Edit22, which gets the
    // focus below.
    m_session.setCurrentShow(QStringLiteral("New Slide Show 1"));
    Edit22->setFocus();
}

void TCorvanoPro1::TVSaveBtnClick()
{
    SKIP_FLG = false;
    // In editing mode, Save rewrites the located entry from the current controls. Label3TagString
    // is the path that TileList1TileClick stored.
    if (FRMEDIT_FLG) {
        const int i = TileList1->selectedIndex();
        // locateEntry puts the table cursor on the entry, and SavePhotoEntry's edit mode depends
        // on that to read the show name.
        if (i >= 0 && SlideShowStore::locateEntry(ClientDataSet1, m_tilesShow, TileList1->tag(i))) {
            SavePhotoEntry(Label3TagString, QStringLiteral("E"));
            ClientDataSet1.SaveToFile(rootFile(QStringLiteral("SlideShow.cds")));
        }
        // Editing ends even when the entry was not found, and the Slide Shows tab is brought back.
        FRMEDIT_FLG = false;
        TabControl1->setCurrentWidget(TabItem2);
        return;
    }
    QString name = Edit22->text();
    if (name.trimmed().isEmpty()) {
        dialogs().notice(this, QStringLiteral("Enter Slide Show Name to Save."));
        Edit22->setFocus();
        return;
    }
    name = FileNames::lastPart(name); // of a name typed as a path, only its last part
    if (SlideShowExists(name)) {
        dialogs().notice(
            this, QStringLiteral("Slide Show Name already used. Please ReSave with another Name."));
        return;
    }
    const Playlist &playlist = m_session.playlist();
    QStringList photos, music;
    // An empty first element means the playlist has no photos. Otherwise the session's count says
    // how many array elements are used.
    if (!playlist.PICTURE_ARR[0].isEmpty())
        for (int i = 0; i < m_session.PICTURE_CTN(); ++i)
            photos.append(playlist.PICTURE_ARR[i]);
    if (!playlist.MUSIC_ARR[0].isEmpty())
        for (int i = 0; i < m_session.MUSIC_CTN(); ++i)
            music.append(playlist.MUSIC_ARR[i]);
    // A photo opened alone is shown without joining the playlist; it is kept all the same.
    if (!m_loosePhoto.isEmpty() && !photos.contains(m_loosePhoto))
        photos.prepend(m_loosePhoto);
    if (photos.isEmpty() && music.isEmpty()) {
        dialogs().notice(this, tr("There is nothing to save yet: open photos or music first."));
        return;
    }
    // The lengths of all paths are checked before any entry is written, so a problem leaves both
    // tables untouched.
    if (const auto problem = SlideShowFiles::lengthProblem(name, photos + music)) {
        dialogs().notice(this, *problem);
        return;
    }
    // The current show must be set before the writes, because SavePhotoEntry and SaveMusicEntry in
    // append mode take the show from CURSLIDESHOW.
    m_session.setCurrentShow(name);
    if (!photos.isEmpty()) {
        for (const QString &path : std::as_const(photos))
            SavePhotoEntry(path, QStringLiteral("A"));
        ClientDataSet1.SaveToFile(rootFile(QStringLiteral("SlideShow.cds")));
    }
    if (!music.isEmpty()) {
        for (const QString &path : std::as_const(music))
            SaveMusicEntry(path, QStringLiteral("A"));
        ClientDataSet2.SaveToFile(rootFile(QStringLiteral("SlideShowAud.cds")));
    }
    // The start box gets the name only when the show has photos.
    addNameToLists(name, !photos.isEmpty());
    // The Slide Shows tab shows the new show: its name in the box, its tiles with their entries.
    setComboText(CMBSLDSHW, name);
    Label7->setText(name + QStringLiteral(" Saved. Use Slide Shows Tab to Run"));
}

void TCorvanoPro1::VStartBtnClick()
{
    using State = SlideShowSession::RunState;
    // The button's text is updated by runStateChanged, through the session's signal connected in
    // connectSession.
    m_session.setRunState(m_session.runState() == State::Running ? State::Stopped : State::Running);
}

void TCorvanoPro1::runStateChanged(SlideShowSession::RunState state)
{
    VStartBtn->setText(state == SlideShowSession::RunState::Running ? QStringLiteral("Stop")
                                                                    : QStringLiteral("Start"));
}

void TCorvanoPro1::SpinBox1Change(int value)
{
    m_session.setRotationSeconds(value);
}

void TCorvanoPro1::SpinBox2Change(int value)
{
    m_session.setPhotoSeconds(value);
}

void TCorvanoPro1::ListBox1DblClick()
{
    restartRotation();
}

void TCorvanoPro1::ListBox2ItemClick(QListWidgetItem *Item)
{
    // A null item is ignored.
    if (Item)
        m_session.setInterpolation(Item->text());
}

void TCorvanoPro1::ListBox4ItemClick(QListWidgetItem *Item)
{
    if (Item)
        m_session.setTransitionEffect(Item->text());
}

void TCorvanoPro1::moveStage(double dx, double dy, double turnX, double turnY)
{
    m_session.moveStage(dx, dy, turnX, turnY);
}

void TCorvanoPro1::ROTATEUPClick()
{
    // The rotate buttons turn the stage by 2 around one axis: up and down around X, left and right
    // around Y. The move buttons below shift it by 1.
    moveStage(0, 0, -2, 0);
}
void TCorvanoPro1::ROTATEDOWNClick()
{
    moveStage(0, 0, 2, 0);
}
void TCorvanoPro1::ROTATELEFTClick()
{
    moveStage(0, 0, 0, 2);
}
void TCorvanoPro1::ROTATERIGHTClick()
{
    moveStage(0, 0, 0, -2);
}
void TCorvanoPro1::SBUpClick()
{
    moveStage(0, -1, 0, 0);
}
void TCorvanoPro1::SBDownClick()
{
    moveStage(0, 1, 0, 0);
}
void TCorvanoPro1::SBLeftClick()
{
    moveStage(-1, 0, 0, 0);
}
void TCorvanoPro1::SBRightClick()
{
    moveStage(1, 0, 0, 0);
}

void TCorvanoPro1::TrackBar2Change()
{
    // All three size bars are sent together, whichever bar changed. While SKIP_FLG is set nothing
    // is sent; outside editing the flag is then cleared, so only the first change is held back.
    if (!SKIP_FLG)
        m_session.setObjectSize(trackValue(TrackBar1), trackValue(TrackBar2),
                                trackValue(TrackBar3));
    else if (!FRMEDIT_FLG) {
        SKIP_FLG = false;
    }
}

void TCorvanoPro1::showPreview(const QImage &picture)
{
    // Image1Picture keeps the unscaled picture, so that switching the stretch mode and leaving an
    // adjustment bar can reuse it.
    Image1Picture = picture;
    Image1->setScaledContents(m_previewStretched);
    const QPixmap pixmap = QPixmap::fromImage(picture);
    // When stretched, the label scales the pixmap itself. Otherwise the pixmap is scaled once,
    // keeping its proportions, and a null pixmap is left unscaled.
    Image1->setPixmap(
        m_previewStretched || pixmap.isNull()
            ? pixmap
            : pixmap.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TCorvanoPro1::adjustPreview(const QString &filterName, const QString &parameter, double value)
{
    // The adjustment is recorded before anything can fail, so that withPending applies it once the
    // decoded photo arrives.
    previewPhoto.setPending({filterName, parameter, value});
    // The unadjusted base is shown first, so it stays in the preview when no filter exists or
    // there is no picture.
    showPreview(Image2Picture);
    Filter = FilterRegistry::create(filterName);
    if (!Filter || Image2Picture.isNull())
        return;
    // The filter always runs on Image2Picture, the base, so moving one bar back and forth does not
    // pile up its own changes.
    Filter->setFloat(parameter, float(value));
    Filter->setImage(QStringLiteral("Input"), Image2Picture);
    const QImage adjusted = Filter->output();
    if (!adjusted.isNull())
        showPreview(adjusted);
}

// The tile's thumbnail stands in until the photo itself arrives at the preview's size.
void TCorvanoPro1::openPreview(const QString &path, const QImage &placeholder)
{
    resetAdjustmentBars(TrackBar4, TrackBar5, TrackBar6);
    showPreview(placeholder);
    Image2Picture = placeholder;
    // The size is taken in device pixels, and never smaller than 175 by 121.
    const QSize box = (QSizeF(Image1->size()) * Image1->devicePixelRatioF()).toSize();
    previewPhoto.open(path, box.expandedTo(QSize(175, 121)));
}

// Adjustments made while the photo was decoding apply to it as well.
void TCorvanoPro1::previewDecoded(const QImage &photo)
{
    // withKept applies the adjustments already committed, and that result becomes the base. The
    // pending adjustment is then shown on top of it.
    Image2Picture = previewPhoto.withKept(photo);
    showPreview(previewPhoto.withPending(Image2Picture));
}

void TCorvanoPro1::previewFailed(const QString &path, const QString &error)
{
    // Clearing both the shown picture and the base keeps later adjustments from running on the
    // previous photo.
    showPreview(QImage());
    Image2Picture = QImage();
    Label7->setText(tr("The photo %1 cannot be shown: %2.").arg(path, error));
}

void TCorvanoPro1::previewWritten(const PreviewPhoto::Written &result)
{
    // A decode error is reported before a write error, and either one ends the handling.
    if (!result.decodeError.isEmpty()) {
        dialogs().notice(
            this, tr("The photo %1 cannot be decoded: %2.").arg(result.source, result.decodeError));
        return;
    }
    if (!result.writeError.isEmpty()) {
        dialogs().notice(
            this,
            tr("The picture could not be saved as %1: %2").arg(result.target, result.writeError));
        return;
    }
    // Only writes made for the player, which VViewBtnClick asks for, are shown in the player.
    if (result.forPlayer) {
        m_session.showPhoto(result.target);
        m_session.showPlayer();
    }
}

void TCorvanoPro1::TrackBar4Change()
{
    adjustPreview(QStringLiteral("Contrast"), QStringLiteral("Brightness"), trackValue(TrackBar4));
}

void TCorvanoPro1::TrackBar5Change()
{
    adjustPreview(QStringLiteral("HueAdjust"), QStringLiteral("Hue"), trackValue(TrackBar5));
}

void TCorvanoPro1::TrackBar6Change()
{
    adjustPreview(QStringLiteral("Sharpen"), QStringLiteral("Amount"), trackValue(TrackBar6));
}

void TCorvanoPro1::TrackBar4Exit()
{
    // Leaving a bar commits its adjustment, and the picture shown becomes the base. The next bar
    // then works on top of it, so adjustments of different bars add up.
    previewPhoto.keepPending();
    Image2Picture = Image1Picture;
}
void TCorvanoPro1::TrackBar5Exit()
{
    previewPhoto.keepPending();
    Image2Picture = Image1Picture;
}
void TCorvanoPro1::TrackBar6Exit()
{
    previewPhoto.keepPending();
    Image2Picture = Image1Picture;
}

void TCorvanoPro1::ColorPicker1Click()
{
    // The swatch holds the colour that the picker and the square passed on through
    // linkColorControls.
    SetLights(ColorBox1->color().rgba());
}

void TCorvanoPro1::ColorQuad1Click()
{
    SetLights(ColorBox1->color().rgba());
}

void TCorvanoPro1::RDBACKChange(bool checked)
{
    // Only a radio that becomes checked applies the colour.
    if (checked)
        SetLights(ColorBox1->color().rgba());
}

void TCorvanoPro1::SetLights(quint32 WrkColor)
{
    // With neither radio checked, nothing is sent. RDBACK being checked picks the background;
    // otherwise the colour goes to the lights.
    if (RDBACK->isChecked() || RDLIGHT->isChecked())
        m_session.setColour(RDBACK->isChecked(), QColor::fromRgba(WrkColor));
}

void TCorvanoPro1::CMBOBJECTSChangeTracking()
{
    // The text field is visible only while the "Text" object is chosen.
    Edit1->setVisible(false);
    if (CMBOBJECTS->currentText() == QLatin1String("Text")) {
        Edit1->setVisible(true);
        Edit1->setFocus();
    }
}

void TCorvanoPro1::Edit1KeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_session.setText3D(Edit1->text());
}

// View and Save picture write the photo itself at full size with the preview's adjustments.
void TCorvanoPro1::VViewBtnClick()
{
    // An empty path means no photo was opened or followed in the preview.
    if (previewPhoto.path().isEmpty()) {
        dialogs().notice(this, tr("There is no photo in the preview."));
        return;
    }
    // The write is for the player: previewWritten then shows a.jpg in the root folder in the
    // player.
    previewPhoto.write(rootFile(QStringLiteral("a.jpg")), true);
}

void TCorvanoPro1::VSaveBtnClick()
{
    if (previewPhoto.path().isEmpty()) {
        dialogs().notice(this, tr("There is no photo in the preview."));
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Save Photo");
    request.filter = WKFILTER + QStringLiteral(";|") + WKFILTER2;
    request.filterIndex = 3;
    request.defaultExt = QStringLiteral("jpg");
    request.mustExist = false;
    // The counter goes up each time the dialog opens, even when it is cancelled, so the suggested
    // names run SavePhoto1.jpg, SavePhoto2.jpg and so on.
    ++WKINCRM;
    request.fileName =
        QStringLiteral("SavePhoto") + QString::number(WKINCRM) + QStringLiteral(".jpg");
    std::optional<QString> chosen = dialogs().saveFile(this, request);
    if (!chosen)
        return;
    // Only the file name decides: a dot in a folder name is no extension.
    if (!QFileInfo(*chosen).fileName().contains(QLatin1Char('.')))
        *chosen += QStringLiteral(".jpg");
    previewPhoto.write(*chosen, false);
}

void TCorvanoPro1::Image1DblClick()
{
    // The preview switches between filling the label and being fitted with its proportions kept.
    m_previewStretched = !m_previewStretched;
    showPreview(Image1Picture);
}

void TCorvanoPro1::connectSession()
{
    // The session is given the photo table, ClientDataSet1.
    m_session.setEntryTable(&ClientDataSet1);
    connect(&m_session, &SlideShowSession::runStateChanged, this,
            guarded(this, &TCorvanoPro1::runStateChanged));
    connect(&m_session, &SlideShowSession::frameReady, this,
            guarded(this, &TCorvanoPro1::mirrorFrame));
    connect(&m_session, &SlideShowSession::fullSizePhotoReady, this,
            guarded(this, &TCorvanoPro1::mirrorFullSize));
    connect(&m_session, &SlideShowSession::objectOnStage, this,
            guarded(this, &TCorvanoPro1::mirrorObjectOnStage));
}

// The preview follows the player's frames, in the shape of the photos they stand for; a stored
// photo open for editing keeps the preview, the send slot and the size bars to itself.
void TCorvanoPro1::mirrorFrame(const QImage &frame, const QString &path, bool last, QSize shape)
{
    if (FRMEDIT_FLG)
        return;
    Image1Picture = frame;
    Image2Picture = frame;
    // The followed path is what View and Save picture write later.
    previewPhoto.follow(path);
    // Fast scaling while frames follow each other; the last frame is scaled smoothly.
    const Qt::TransformationMode mode = last ? Qt::SmoothTransformation : Qt::FastTransformation;
    // The frame is fitted to the photo's shape rather than to its own. For example, a 4000 by 3000
    // shape in a 400 by 400 label gives 400 by 300.
    const QSize fitted =
        (shape.isEmpty() ? frame.size() : shape).scaled(Image1->size(), Qt::KeepAspectRatio);
    const QPixmap preview = QPixmap::fromImage(frame.scaled(fitted, Qt::IgnoreAspectRatio, mode));
    Image1->setPixmap(preview);
    // The send slot has a shape of its own: a preview that does not fit it is made smaller from
    // the preview's picture, which costs little beside scaling the whole frame again.
    Image3->setScaledContents(false);
    // The preview fits when its rectangle lies inside the slot's rectangle.
    const bool fits = QRect(QPoint(), Image3->size()).contains(QRect(QPoint(), preview.size()));
    Image3->setPixmap(fits ? preview : preview.scaled(Image3->size(), Qt::KeepAspectRatio, mode));
    // The label is set and repainted only when the path changes, so repeated frames of one photo
    // cost no repaint.
    if (Label3->text() != path) {
        Label3->setText(path);
        Label3->repaint();
    }
    Label23->setText(FileNames::lastPart(path));
}

// The send slot gets the photo itself, not the texture-sized copy.
void TCorvanoPro1::mirrorFullSize(const QImage &photo)
{
    if (FRMEDIT_FLG)
        return;
    // The slot stretches the full-size photo itself; mirrorFrame switches that off again for the
    // next frame.
    Image3->setScaledContents(true);
    Image3->setPixmap(QPixmap::fromImage(photo));
}

// The size bars show the size of the object the player put on the stage; that is no size
// change of the View tab's own, so it does not go back to the player.
void TCorvanoPro1::mirrorObjectOnStage(int object, double depth, double height, double width)
{
    if (FRMEDIT_FLG)
        return;
    const QSignalBlocker b1(TrackBar1), b2(TrackBar2), b3(TrackBar3);
    setTrackValue(TrackBar1, depth);
    setTrackValue(TrackBar2, height);
    setTrackValue(TrackBar3, width);
    // A text object shows the text field, so the text can be edited; other objects leave the field
    // as it is.
    if (object == PlayerScene::Text)
        Edit1->setVisible(true);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the options record, the Options page's controls and the preset To addresses.
#include "core/CorvanoProM.h"

#include "core/OptionsRecord.h"
#include "platform/services/Dialogs.h"
#include "platform/services/FileNames.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The options as the main window holds them now: its state fields and the preset edits.
StoredOptions currentOptions(const TCorvanoPro1 &w)
{
    // TRANS_TIME is taken from the session rather than from a window field. LoadOptions passes
    // this snapshot to OptionsRecord::read as the starting values, and SaveOptions passes it to
    // OptionsRecord::values as what gets written.
    StoredOptions o;
    o.STYLE_NAME = w.STYLE_NAME;
    o.STARTSLS = w.STARTSLS;
    o.DWNLDPICTPATH = w.DWNLDPICTPATH;
    o.TRANS_TIME = w.session().TRANS_TIME();
    o.IPUSER_NAME = w.IPUSER_NAME;
    o.AUTORUN_FLG = w.AUTORUN_FLG;
    o.FROM_EMAIL = w.FROM_EMAIL;
    // presetAddressEdits returns ten edits, Edit6 to Edit15, so edit i becomes toAddresses[i] and
    // is stored as ToEMailAddr i+1. The loop needs that list to be at least presetAddressCount
    // long.
    const QList<QLineEdit *> presets = w.presetAddressEdits();
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i)
        o.toAddresses[i] = presets.at(i)->text();
    o.AUTOFILLEM_FLG = w.AUTOFILLEM_FLG;
    o.WINLEFT = w.WINLEFT;
    o.WINTOP = w.WINTOP;
    o.WINHEIGHT = w.WINHEIGHT;
    o.WINWIDTH = w.WINWIDTH;
    o.EMBOLD_FLG = w.EMBOLD_FLG;
    o.AUTOSTRT_FLG = w.AUTOSTRT_FLG;
    o.NUMEMAIL_READ = w.NUMEMAIL_READ;
    o.RUNQKSTRT_FLG = w.RUNQKSTRT_FLG;
    return o;
}

// The stored window area, moved back onto the screen when its top edge is on none (a screen
// that has gone, or a placement from elsewhere), so the title bar can be reached.
QRect reachable(QRect area)
{
    // A strip one pixel high runs along the window's top edge. The area is left alone if any
    // screen's available geometry meets that strip. For example, an 800x600 area at (3000,100),
    // with only a 1920x1080 screen at the origin, meets no screen and is moved to the primary
    // screen's available top left, keeping its size.
    const QRect top(area.topLeft(), QSize(area.width(), 1));
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->availableGeometry().intersects(top))
            return area;
    }
    // Without a primary screen the area is returned unchanged.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        area.moveTopLeft(primary->availableGeometry().topLeft());
    return area;
}

} // namespace

void TCorvanoPro1::LoadOptions()
{
    // Reading over the current snapshot means a field that is null in the record keeps the value
    // the window already has. loaded.holds then tells which fields really came from the record.
    const OptionsRecord::Loaded loaded = OptionsRecord::read(ClientDataSet3, currentOptions(*this));
    const StoredOptions &o = loaded.options;

    STYLE_NAME = o.STYLE_NAME;
    // STYLE_INDEX changes only when StyleName was stored and some list entry plus ".Style" equals
    // it. The last such row wins, and with no match the index stays as it was.
    if (loaded.holds(QStringLiteral("StyleName"))) {
        for (int i = 0; i < ListBox3->count(); ++i) {
            if (ListBox3->item(i)->text() + QLatin1String(".Style") == STYLE_NAME)
                STYLE_INDEX = i;
        }
    }
    STARTSLS = o.STARTSLS;
    m_session.setCurrentShow(STARTSLS);
    DWNLDPICTPATH = o.DWNLDPICTPATH;
    m_session.setTransitionSeconds(o.TRANS_TIME);
    IPUSER_NAME = o.IPUSER_NAME;
    AUTORUN_FLG = o.AUTORUN_FLG;
    // The edit is overwritten only when FrmEMailAddr held non-empty text. FROM_EMAIL still takes
    // o.FROM_EMAIL, which otherwise equals the snapshot's value.
    if (loaded.holds(QStringLiteral("FrmEMailAddr")))
        Edit5->setText(o.FROM_EMAIL);
    FROM_EMAIL = o.FROM_EMAIL;
    AUTOFILLEM_FLG = o.AUTOFILLEM_FLG;
    const QList<QLineEdit *> presets = presetAddressEdits();
    // An edit is overwritten only when its ToEMailAddr field held non-empty text, so an empty or
    // null field leaves whatever the edit shows.
    for (int i = 0; i < presets.size(); ++i) {
        if (loaded.holds(OptionsRecord::toAddressField(i + 1)))
            presets.at(i)->setText(o.toAddresses[i]);
    }
    WINLEFT = o.WINLEFT;
    WINTOP = o.WINTOP;
    WINHEIGHT = o.WINHEIGHT;
    WINWIDTH = o.WINWIDTH;
    // Width and height are used as stored. reachable only moves the position, and only when the
    // top edge lies on no screen.
    setGeometry(reachable(QRect(WINLEFT, WINTOP, WINWIDTH, WINHEIGHT)));
    EMBOLD_FLG = o.EMBOLD_FLG;
    AUTOSTRT_FLG = o.AUTOSTRT_FLG;
    NUMEMAIL_READ = o.NUMEMAIL_READ;
    RUNQKSTRT_FLG = o.RUNQKSTRT_FLG;
    SpinBox4->setValue(NUMEMAIL_READ);
    // Calling SpinBox4Change copies the box's value back into NUMEMAIL_READ. A stored count
    // outside the box's range therefore ends as the value the box settled on.
    SpinBox4Change();

    // A style that fails to load leaves the current look, and the bool result is not used.
    LoadStyle(STYLE_PATH + STYLE_NAME);

    setComboText(CMBSTRTSLS, STARTSLS);
    setComboText(CMBSLDSHW, STARTSLS);
    // The session's current show is replaced by what CMBSLDSHW shows after setComboText, before
    // the photo and music tiles are filled.
    m_session.setCurrentShow(CMBSLDSHW->currentText());
    FillPhotoTiles();
    FillMusicTiles();

    Edit2->setText(DWNLDPICTPATH);
    SpinBox3->setValue(m_session.TRANS_TIME());
    SpinBox3Change(); // a stored value outside the box's range ends as the nearest bound
    Edit21->setText(IPUSER_NAME);
    CHKAUTOSLS->setChecked(AUTORUN_FLG);
    CHKAUTOSTRTSLS->setChecked(AUTOSTRT_FLG);
    CHKDSPBLD->setChecked(EMBOLD_FLG);
    CHKQKSTOF->setChecked(RUNQKSTRT_FLG);
    CHKTOEMAIL->setChecked(AUTOFILLEM_FLG);
    // This comes after the preset loop so that Edit17 is built from the addresses just loaded.
    if (AUTOFILLEM_FLG)
        PrefillToField();
}

void TCorvanoPro1::SaveOptions()
{
    // The check boxes' captions name their options in any refusal message that write returns.
    const OptionCaptions captions{CHKAUTOSLS->text(), CHKTOEMAIL->text(), CHKDSPBLD->text(),
                                  CHKAUTOSTRTSLS->text(), CHKQKSTOF->text()};
    // If write throws, SaveToFile and the notice are skipped. Refused values alone do not stop the
    // file from being saved.
    const QStringList refused = OptionsRecord::write(
        ClientDataSet3, OptionsRecord::values(currentOptions(*this), captions));
    ClientDataSet3.SaveToFile();
    // Each refused option appears on its own line between the two sentences of the notice.
    if (!refused.isEmpty())
        dialogs().notice(this, tr("Some options could not be saved and keep their previous "
                                  "values:\n\n%1\n\nAll other options were saved.")
                                   .arg(refused.join(QLatin1Char('\n'))));
}

QList<QLineEdit *> TCorvanoPro1::presetAddressEdits() const
{
    // This order fixes the numbering: Edit6 is address 1 and Edit15 is address 10.
    return {Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
}

void TCorvanoPro1::PrefillToField()
{
    if (!AUTOFILLEM_FLG)
        return;
    QStringList taken;
    // Blank or all-space presets are skipped, but kept ones are joined untrimmed. For example,
    // "a@x", "  " and "b@y" give "a@x;b@y", and no kept preset clears Edit17.
    for (const QLineEdit *preset : presetAddressEdits()) {
        if (!preset->text().trimmed().isEmpty())
            taken.append(preset->text());
    }
    Edit17->setText(taken.join(QLatin1Char(';')));
}

void TCorvanoPro1::OSaveBtnClick()
{
    // The button's caption chooses the action: "Save" stores the options, and any other caption
    // runs backup or restore according to the radio buttons.
    if (OSaveBtn->text() == QLatin1String("Save")) {
        SaveOptions();
        return;
    }
    if (RDBACKREST1->isChecked())
        BackupFiles();
    if (RDBACKREST2->isChecked())
        RestoreFiles();
}

void TCorvanoPro1::Edit2DblClick()
{
    // A file dialog with mustExist false lets the user name a file that is not there yet (the
    // default name is "a"). Only the folder of the first chosen path is kept.
    FileDialogRequest request;
    request.title = QStringLiteral("Select Folder to Save Incoming Photos.");
    request.filter = WKFILTER;
    request.defaultExt = QStringLiteral("jpg");
    request.initialDir = FILE_DELIM;
    request.fileName = QStringLiteral("a");
    request.mustExist = false;
    const std::optional<QStringList> chosen = dialogs().openFiles(this, request);
    // Cancelling or choosing nothing leaves DWNLDPICTPATH and Edit2 unchanged.
    if (!chosen || chosen->isEmpty())
        return;
    DWNLDPICTPATH = FileNames::folderWithSeparator(chosen->constFirst());
    Edit2->setText(DWNLDPICTPATH);
}

void TCorvanoPro1::Edit5ChangeTracking()
{
    // Both this handler and Edit5Exit keep FROM_EMAIL equal to the edit's text, so currentOptions
    // sees the latest sender.
    FROM_EMAIL = Edit5->text();
}

void TCorvanoPro1::Edit5Exit()
{
    FROM_EMAIL = Edit5->text();
}

void TCorvanoPro1::Edit21Change()
{
    IPUSER_NAME = Edit21->text();
}

void TCorvanoPro1::SpinBox3Change()
{
    // The transition time lives in the session, which is where currentOptions reads TRANS_TIME
    // from.
    m_session.setTransitionSeconds(SpinBox3->value());
}

void TCorvanoPro1::SpinBox4Change()
{
    NUMEMAIL_READ = SpinBox4->value();
}

void TCorvanoPro1::CMBSTRTSLSChangeTracking()
{
    // Typing a name that is not in the list leaves the start-up show as it was.
    const int index = CMBSTRTSLS->currentIndex();
    // STARTSLS changes only when the typed text matches the item at the current index exactly.
    if (CMBSTRTSLS->count() > 0 && index >= 0 &&
        CMBSTRTSLS->itemText(index) == CMBSTRTSLS->currentText())
        STARTSLS = CMBSTRTSLS->currentText();
}

void TCorvanoPro1::CHKAUTOSLSChange()
{
    AUTORUN_FLG = CHKAUTOSLS->isChecked();
}

void TCorvanoPro1::CHKAUTOSTRTSLSChange()
{
    AUTOSTRT_FLG = CHKAUTOSTRTSLS->isChecked();
}

void TCorvanoPro1::CHKDSPBLDChange()
{
    EMBOLD_FLG = CHKDSPBLD->isChecked();
}

void TCorvanoPro1::CHKQKSTOFChange()
{
    RUNQKSTRT_FLG = CHKQKSTOF->isChecked();
}

void TCorvanoPro1::CHKTOEMAILChange()
{
    AUTOFILLEM_FLG = CHKTOEMAIL->isChecked();
}

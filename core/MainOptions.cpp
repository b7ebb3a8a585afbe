// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the options record, the Options page's controls and the preset To addresses.
#include "core/CorvanoProM.h"

#include "core/OptionsRecord.h"
#include "platform/services/Dialogs.h"
#include "platform/services/FileNames.h"

namespace {

// The ten preset recipient fields follow "FillEMailTo"'s neighbours in the record.
QString toAddressField(int n)
{
    return QStringLiteral("ToEMailAddr%1").arg(n);
}

bool presentText(const QVariant &value)
{
    return !value.isNull() && !value.toString().isEmpty();
}

} // namespace

void TCorvanoPro1::LoadOptions()
{
    Table &t = ClientDataSet3;
    const auto present = [&t](const char *name) { return !t.isNull(QLatin1String(name)); };
    const auto value = [&t](const char *name) { return t.field(QLatin1String(name)); };

    if (present("StyleName")) {
        STYLE_NAME = value("StyleName").toString();
        for (int i = 0; i < ListBox3->count(); ++i) {
            if (ListBox3->item(i)->text() + QLatin1String(".Style") == STYLE_NAME)
                STYLE_INDEX = i;
        }
    }
    if (present("StartSLS"))
        STARTSLS = value("StartSLS").toString();
    m_session.setCurrentShow(STARTSLS);
    if (present("Dwnldfldrloc"))
        DWNLDPICTPATH = value("Dwnldfldrloc").toString();
    if (present("TranEffSec"))
        m_session.setTransitionSeconds(value("TranEffSec").toInt());
    if (present("IPUserName"))
        IPUSER_NAME = value("IPUserName").toString();
    if (present("AutoRunSent"))
        AUTORUN_FLG = value("AutoRunSent").toBool();
    if (presentText(value("FrmEMailAddr"))) {
        Edit5->setText(value("FrmEMailAddr").toString());
        FROM_EMAIL = value("FrmEMailAddr").toString();
    }
    if (present("FillEMailTo"))
        AUTOFILLEM_FLG = value("FillEMailTo").toBool();
    const QList<QLineEdit *> presets = presetAddressEdits();
    for (int i = 0; i < presets.size(); ++i) {
        const QVariant address = t.field(toAddressField(i + 1));
        if (presentText(address))
            presets.at(i)->setText(address.toString());
    }
    if (present("WinLeft"))
        WINLEFT = value("WinLeft").toInt();
    if (present("WinTop"))
        WINTOP = value("WinTop").toInt();
    if (present("WinHeight"))
        WINHEIGHT = value("WinHeight").toInt();
    if (present("WinWidth"))
        WINWIDTH = value("WinWidth").toInt();
    move(WINLEFT, WINTOP);
    resize(WINWIDTH, WINHEIGHT);
    if (present("BoldType"))
        EMBOLD_FLG = value("BoldType").toBool();
    if (present("AutoStart"))
        AUTOSTRT_FLG = value("AutoStart").toBool();
    if (present("NumEMails"))
        NUMEMAIL_READ = value("NumEMails").toInt();
    if (present("StrtTips"))
        RUNQKSTRT_FLG = value("StrtTips").toBool();
    SpinBox4->setValue(NUMEMAIL_READ);
    SpinBox4Change();

    LoadStyle(STYLE_PATH + STYLE_NAME);

    setComboText(CMBSTRTSLS, STARTSLS);
    setComboText(CMBSLDSHW, STARTSLS);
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
    if (AUTOFILLEM_FLG)
        PrefillToField();
}

void TCorvanoPro1::SaveOptions()
{
    QList<OptionValue> values{
        {QStringLiteral("StyleName"), tr("Style"), STYLE_NAME},
        {QStringLiteral("StartSLS"), tr("Startup Slide Show"), STARTSLS},
        {QStringLiteral("Dwnldfldrloc"), tr("Folder Location to Save Transfered Photos"),
         DWNLDPICTPATH},
        {QStringLiteral("TranEffSec"), tr("Number of Seconds for Transition Effect"),
         m_session.TRANS_TIME()},
        {QStringLiteral("IPUserName"), tr("Name to display on Network"), IPUSER_NAME},
        {QStringLiteral("AutoRunSent"), CHKAUTOSLS->text(), AUTORUN_FLG},
        {QStringLiteral("FrmEMailAddr"), tr("From EMail Address"), FROM_EMAIL},
    };
    const QList<QLineEdit *> presets = presetAddressEdits();
    for (int i = 0; i < presets.size(); ++i)
        values.append(
            {toAddressField(i + 1), tr("To EMail Address %1").arg(i + 1), presets.at(i)->text()});
    values.append({
        {QStringLiteral("FillEMailTo"), CHKTOEMAIL->text(), AUTOFILLEM_FLG},
        {QStringLiteral("BoldType"), CHKDSPBLD->text(), EMBOLD_FLG},
        {QStringLiteral("AutoStart"), CHKAUTOSTRTSLS->text(), AUTOSTRT_FLG},
        {QStringLiteral("NumEMails"), tr("Number of EMails to Read on Receive"), NUMEMAIL_READ},
        {QStringLiteral("StrtTips"), CHKQKSTOF->text(), RUNQKSTRT_FLG},
    });
    const QStringList refused = OptionsRecord::write(ClientDataSet3, values);
    ClientDataSet3.SaveToFile();
    if (!refused.isEmpty())
        dialogs().notice(this, tr("Some options could not be saved and keep their previous "
                                  "values:\n\n%1\n\nAll other options were saved.")
                                   .arg(refused.join(QLatin1Char('\n'))));
}

QList<QLineEdit *> TCorvanoPro1::presetAddressEdits() const
{
    return {Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
}

void TCorvanoPro1::PrefillToField()
{
    if (!AUTOFILLEM_FLG)
        return;
    QStringList taken;
    for (const QLineEdit *preset : presetAddressEdits()) {
        if (!preset->text().trimmed().isEmpty())
            taken.append(preset->text());
    }
    Edit17->setText(taken.join(QLatin1Char(';')));
}

void TCorvanoPro1::OSaveBtnClick()
{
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
    FileDialogRequest request;
    request.title = QStringLiteral("Select Folder to Save Incoming Photos.");
    request.filter = WKFILTER;
    request.defaultExt = QStringLiteral("jpg");
    request.initialDir = FILE_DELIM;
    request.fileName = QStringLiteral("a");
    request.mustExist = false;
    const std::optional<QStringList> chosen = dialogs().openFiles(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    DWNLDPICTPATH = FileNames::folderWithSeparator(chosen->constFirst());
    Edit2->setText(DWNLDPICTPATH);
}

void TCorvanoPro1::Edit5ChangeTracking()
{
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

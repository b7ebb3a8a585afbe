// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: opening the tables of the root folder and the slide show name lists.
#include "core/CorvanoProM.h"

#include "platform/services/SystemServices.h"
#include "platform/table/TextRoutines.h"

#include <QFile>

void TCorvanoPro1::OpenSlideShowTable()
{
    // An existing file is opened. A missing one is created as an empty table instead.
    ClientDataSet1.setFileName(rootFile(QStringLiteral("SlideShow.cds")));
    if (QFile::exists(ClientDataSet1.FileName()))
        ClientDataSet1.Open();
    else
        ClientDataSet1.CreateDataSet();
    // With no records, Edit22 shows the session's current show. The index and the name lists are
    // left untouched.
    if (ClientDataSet1.RecordCount() == 0) {
        Edit22->setText(m_session.CURSLIDESHOW());
        return;
    }
    // Sorting by SLSName then FilePath keeps each show's records next to each other, which
    // RefreshSlideShowNames needs in order to list each name once.
    ClientDataSet1.setIndexFieldNames(QStringLiteral("SLSName;FilePath"));
    RefreshSlideShowNames();
}

void TCorvanoPro1::OpenSlideShowMusicTable()
{
    ClientDataSet2.setFileName(rootFile(QStringLiteral("SlideShowAud.cds")));
    if (QFile::exists(ClientDataSet2.FileName()))
        ClientDataSet2.Open();
    else
        ClientDataSet2.CreateDataSet();
    if (ClientDataSet2.RecordCount() > 0)
        ClientDataSet2.setIndexFieldNames(QStringLiteral("SLSName;FilePath"));
}

void TCorvanoPro1::OpenMailAccountTable()
{
    ClientDataSet10.setFileName(rootFile(QStringLiteral("EMailCfg.cds")));
    // The mail account table is created when its file is missing, and opened only when it is not
    // already active.
    if (!QFile::exists(ClientDataSet10.FileName()))
        ClientDataSet10.CreateDataSet();
    else if (!ClientDataSet10.Active())
        ClientDataSet10.Open();
    ClientDataSet10.setIndexFieldNames(QStringLiteral("AccountName"));
    FillAccountBox();
}

void TCorvanoPro1::OpenOptionsTable()
{
    ClientDataSet3.setFileName(rootFile(QStringLiteral("Options.cds")));
    // An existing options file is loaded into the window. A missing one is created and given a
    // first record holding the window's current options.
    if (QFile::exists(ClientDataSet3.FileName())) {
        ClientDataSet3.Open();
        LoadOptions();
    } else {
        ClientDataSet3.CreateDataSet();
        ClientDataSet3.Open();
        SaveOptions();
    }
    ClientDataSet3.setIndexFieldNames(QStringLiteral("ID"));
}

void TCorvanoPro1::RefreshSlideShowNames()
{
    const QList<QComboBox *> boxes{CMBSLDSHW, CMBSTRTSLS, CMBSHRSLS, CMBSHRSLS2};
    for (QComboBox *box : boxes) {
        // Blocking signals keeps clearing and filling from firing change handlers such as
        // CMBSTRTSLSChangeTracking.
        const QSignalBlocker blocker(box);
        box->clear();
    }
    QString previous;
    ClientDataSet1.setFilter(QString());
    ClientDataSet1.First();
    const int nameField = ClientDataSet1.fieldIndex(QStringLiteral("SLSName"));
    // Only a name that differs from the previous record's is added. For example, records A, A, B
    // give the items A and B in every box.
    while (!ClientDataSet1.Eof()) {
        const QString name = ClientDataSet1.field(nameField).toString();
        if (name != previous) {
            for (QComboBox *box : boxes) {
                const QSignalBlocker blocker(box);
                box->addItem(name);
            }
            previous = name;
        }
        ClientDataSet1.Next();
    }
}

void TCorvanoPro1::ClientDataSet1NewRecord(Table &table)
{
    // A new slide show record gets field 17 set to the FlopDate of the current time.
    table.setField(17, FlopDate(appClock().now()));
}

void TCorvanoPro1::ClientDataSet3NewRecord(Table &table)
{
    // A new options record gets field 27 set to the FlopDate of the current time.
    table.setField(27, FlopDate(appClock().now()));
}

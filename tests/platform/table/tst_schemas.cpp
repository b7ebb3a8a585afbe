// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/table/Schemas.h"

#include <QtTest>

// Lets QList<FieldDef> be a QTest data column in schema_data.
Q_DECLARE_METATYPE(FieldDef)

namespace {

// "Name:type:size" for every field, the way the tables below are written.
QStringList describe(const QList<FieldDef> &fields)
{
    // Indexed by int(f.type), so entry n names the FieldType whose value is n, and this list must
    // keep the order of FieldType's values.
    static const char *names[] = {"autoinc", "string", "int16",   "int32",
                                  "int64",   "float",  "boolean", "datetime"};
    QStringList out;
    // The size is printed for every type, so fields whose size means nothing show 0, as in
    // "ID:autoinc:0".
    for (const FieldDef &f : fields)
        out << QStringLiteral("%1:%2:%3")
                   .arg(f.name, QLatin1String(names[int(f.type)]))
                   .arg(f.size);
    return out;
}

} // namespace

class tst_Schemas : public QObject
{
    Q_OBJECT
private slots:
    void schema_data();
    void schema();
    // Reuses every row of schema_data, so each schema that is checked by text is also built into a
    // live Table.
    void tableAcceptsSchema_data() { schema_data(); }
    void tableAcceptsSchema();
};

void tst_Schemas::schema_data()
{
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<QStringList>("expected");
    // The expected lists compare in order, so a field moved within a schema fails as surely as a
    // renamed one.
    QTest::newRow("SlideShow.cds")
        << slideShowFields()
        << QStringList{"ID:autoinc:0",          "SLSName:string:50",      "FilePath:string:200",
                       "TranTime:int32:0",      "TranEffect:string:25",   "Type:string:10",
                       "Object:string:20",      "BackColor:int64:0",      "LightColor:int64:0",
                       "ObjDepth:float:0",      "ObjHeight:float:0",      "ObjWidth:float:0",
                       "ObjMovemnt:string:20",  "ObjMovemnt2:string:20",  "ObjMoveTime:int32:0",
                       "BackLightClr:string:1", "LastUpdated:datetime:0", "DateCreated:string:27"};
    QTest::newRow("SlideShowAud.cds")
        << slideShowMusicFields()
        << QStringList{"ID:autoinc:0", "SLSName:string:50", "FilePath:string:200", "Type:string:10",
                       "LastUpdated:string:27"};
    // Built in pieces because of the ten numbered address fields that sit between FrmEMailAddr and
    // FillEMailTo.
    QStringList options{"ID:autoinc:0",          "StyleName:string:30",
                        "StartSLS:string:50",    "Dwnldfldrloc:string:200",
                        "TranEffSec:int32:0",    "IPUserName:string:50",
                        "AutoRunSent:boolean:0", "FrmEMailAddr:string:100"};
    // Adds ToEMailAddr1 to ToEMailAddr10 in that order, each a 100-character string.
    for (int i = 1; i <= 10; ++i)
        options << QStringLiteral("ToEMailAddr%1:string:100").arg(i);
    options << "FillEMailTo:boolean:0"
            << "WinLeft:int32:0"
            << "WinTop:int32:0"
            << "WinHeight:int32:0"
            << "WinWidth:int32:0"
            << "BoldType:boolean:0"
            << "AutoStart:boolean:0"
            << "NumEMails:int32:0"
            << "StrtTips:boolean:0"
            << "DateCreated:string:26";
    QTest::newRow("Options.cds") << optionsFields() << options;
    QTest::newRow("EMailCfg.cds") << mailAccountFields()
                                  << QStringList{"AccountName:string:20",  "POPServer:string:50",
                                                 "POPPort:int16:0",        "POPAccount:string:50",
                                                 "POPPassword:string:20",  "EMailAddress:string:50",
                                                 "SMTPServer:string:50",   "SMTPPort:int16:0",
                                                 "SMTPType:string:12",     "SMTPAccount:string:50",
                                                 "SMTPPassword:string:20", "LastUpdated:string:24"};
}

void tst_Schemas::schema()
{
    QFETCH(QList<FieldDef>, fields);
    QFETCH(QStringList, expected);
    // One comparison covers name, type, size and position of every field.
    QCOMPARE(describe(fields), expected);
}

// Checks that a Table accepts each schema: an empty data set takes one record posted with no
// fields set.
void tst_Schemas::tableAcceptsSchema()
{
    QFETCH(QList<FieldDef>, fields);
    Table table(fields);
    table.CreateDataSet();
    table.Append();
    table.Post();
    QCOMPARE(table.RecordCount(), 1);
    // fieldIndex follows the order of the definition list, so the last field has index size - 1;
    // for the 18 slide-show fields that is 17.
    QCOMPARE(table.fieldIndex(fields.last().name), fields.size() - 1);
    table.Close();
}

QTEST_GUILESS_MAIN(tst_Schemas)
#include "tst_schemas.moc"

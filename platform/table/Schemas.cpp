// SPDX-License-Identifier: GPL-3.0-or-later
#include "Schemas.h"

namespace {

// Builds a String field whose size is its length limit.
FieldDef text(const char *name, int size)
{
    return FieldDef{QString::fromLatin1(name), FieldType::String, size};
}

// Non-string fields carry size 0.
FieldDef typed(const char *name, FieldType type)
{
    return FieldDef{QString::fromLatin1(name), type, 0};
}

} // namespace

// The list position of each entry is its field position in the table, which Table::field(int) and
// setField(int) index by. Inserting or reordering entries therefore shifts every later position.
QList<FieldDef> slideShowFields()
{
    // Names must stay unique ignoring case, otherwise the Table constructor throws.
    return {
        typed("ID", FieldType::AutoInc),
        text("SLSName", 50),
        text("FilePath", 200),
        typed("TranTime", FieldType::Int32),
        text("TranEffect", 25),
        text("Type", 10),
        text("Object", 20),
        typed("BackColor", FieldType::Int64),
        typed("LightColor", FieldType::Int64),
        typed("ObjDepth", FieldType::Float),
        typed("ObjHeight", FieldType::Float),
        typed("ObjWidth", FieldType::Float),
        text("ObjMovemnt", 20),
        text("ObjMovemnt2", 20),
        typed("ObjMoveTime", FieldType::Int32),
        text("BackLightClr", 1),
        typed("LastUpdated", FieldType::DateTime),
        text("DateCreated", 27),
    };
}

// Here LastUpdated is a 27-character string, not a DateTime as in slideShowFields.
QList<FieldDef> slideShowMusicFields()
{
    return {
        typed("ID", FieldType::AutoInc), text("SLSName", 50),
        text("FilePath", 200),           text("Type", 10),
        text("LastUpdated", 27),
    };
}

// Built in steps because ten recipient fields are generated between fixed ones.
QList<FieldDef> optionsFields()
{
    QList<FieldDef> fields{
        typed("ID", FieldType::AutoInc),
        text("StyleName", 30),
        text("StartSLS", 50),
        text("Dwnldfldrloc", 200),
        typed("TranEffSec", FieldType::Int32),
        text("IPUserName", 50),
        typed("AutoRunSent", FieldType::Boolean),
        text("FrmEMailAddr", 100),
    };
    // Adds ToEMailAddr1 to ToEMailAddr10, each a 100-character string, between FrmEMailAddr and
    // FillEMailTo.
    for (int i = 1; i <= 10; ++i)
        fields.append(FieldDef{QStringLiteral("ToEMailAddr%1").arg(i), FieldType::String, 100});
    // Appended after the loop so the remaining fields keep their positions after the recipients.
    fields.append({
        typed("FillEMailTo", FieldType::Boolean),
        typed("WinLeft", FieldType::Int32),
        typed("WinTop", FieldType::Int32),
        typed("WinHeight", FieldType::Int32),
        typed("WinWidth", FieldType::Int32),
        typed("BoldType", FieldType::Boolean),
        typed("AutoStart", FieldType::Boolean),
        typed("NumEMails", FieldType::Int32),
        typed("StrtTips", FieldType::Boolean),
        text("DateCreated", 26),
    });
    return fields;
}

// There is no AutoInc field here, so Append assigns no record number for this table.
QList<FieldDef> mailAccountFields()
{
    return {
        text("AccountName", 20),
        text("POPServer", 50),
        typed("POPPort", FieldType::Int16),
        text("POPAccount", 50),
        text("POPPassword", 20),
        text("EMailAddress", 50),
        text("SMTPServer", 50),
        typed("SMTPPort", FieldType::Int16),
        text("SMTPType", 12),
        text("SMTPAccount", 50),
        text("SMTPPassword", 20),
        text("LastUpdated", 24),
    };
}

// TranTime is a 20-character string here, where transferEffectsFields stores it as Int32.
QList<FieldDef> transferBasicFields()
{
    return {
        typed("ID", FieldType::AutoInc),
        text("Name", 50),
        text("Path", 200),
        text("TranTime", 20),
        text("TranEffect", 25),
        text("Type", 10),
        text("LastUpdated", 27),
    };
}

// Matches slideShowFields field for field and type for type, except that the second and third
// fields are Name and Path.
QList<FieldDef> transferEffectsFields()
{
    return {
        typed("ID", FieldType::AutoInc),
        text("Name", 50),
        text("Path", 200),
        typed("TranTime", FieldType::Int32),
        text("TranEffect", 25),
        text("Type", 10),
        text("Object", 20),
        typed("BackColor", FieldType::Int64),
        typed("LightColor", FieldType::Int64),
        typed("ObjDepth", FieldType::Float),
        typed("ObjHeight", FieldType::Float),
        typed("ObjWidth", FieldType::Float),
        text("ObjMovemnt", 20),
        text("ObjMovemnt2", 20),
        typed("ObjMoveTime", FieldType::Int32),
        text("BackLightClr", 1),
        typed("LastUpdated", FieldType::DateTime),
        text("DateCreated", 27),
    };
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/OptionsRecord.h"

#include "platform/table/Table.h"

#include <QCoreApplication>

#include <optional>

namespace OptionsRecord {

namespace {

QString tr(const char *text)
{
    // Texts are translated in the "OptionsRecord" context.
    return QCoreApplication::translate("OptionsRecord", text);
}

} // namespace

QString toAddressField(int n)
{
    // For example, n = 3 gives "ToEMailAddr3".
    return QStringLiteral("ToEMailAddr%1").arg(n);
}

Loaded read(const Table &table, const StoredOptions &current)
{
    // Every option starts as its current value, and the stored set starts empty.
    Loaded loaded{current, {}};
    StoredOptions &o = loaded.options;
    // An address left empty on the page is stored as the empty text, which keeps the option too.
    const auto stored = [&](const QString &field,
                            bool emptyTextIsAbsent = false) -> std::optional<QVariant> {
        const QVariant value = table.field(field);
        // A null field, or, when asked, an empty text, yields nothing and is not added to the
        // stored set. Only returned fields count as held.
        if (value.isNull() || (emptyTextIsAbsent && value.toString().isEmpty()))
            return std::nullopt;
        loaded.stored.insert(field);
        return value;
    };
    const auto text = [&](const char *field, QString &option) {
        if (const auto value = stored(QLatin1String(field)))
            option = value->toString();
    };
    const auto number = [&](const char *field, int &option) {
        if (const auto value = stored(QLatin1String(field)))
            option = value->toInt();
    };
    const auto flag = [&](const char *field, bool &option) {
        if (const auto value = stored(QLatin1String(field)))
            option = value->toBool();
    };

    text("StyleName", o.STYLE_NAME);
    text("StartSLS", o.STARTSLS);
    text("Dwnldfldrloc", o.DWNLDPICTPATH);
    number("TranEffSec", o.TRANS_TIME);
    text("IPUserName", o.IPUSER_NAME);
    flag("AutoRunSent", o.AUTORUN_FLG);
    // The sender address treats empty text as absent, unlike the other text options.
    if (const auto value = stored(QStringLiteral("FrmEMailAddr"), true))
        o.FROM_EMAIL = value->toString();
    flag("FillEMailTo", o.AUTOFILLEM_FLG);
    // Address i is read from ToEMailAddr i+1.
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i) {
        if (const auto value = stored(toAddressField(i + 1), true))
            o.toAddresses[i] = value->toString();
    }
    number("WinLeft", o.WINLEFT);
    number("WinTop", o.WINTOP);
    number("WinHeight", o.WINHEIGHT);
    number("WinWidth", o.WINWIDTH);
    flag("BoldType", o.EMBOLD_FLG);
    flag("AutoStart", o.AUTOSTRT_FLG);
    number("NumEMails", o.NUMEMAIL_READ);
    flag("StrtTips", o.RUNQKSTRT_FLG);
    return loaded;
}

QList<OptionValue> values(const StoredOptions &o, const OptionCaptions &captions)
{
    QList<OptionValue> values{
        {QStringLiteral("StyleName"), tr("Style"), o.STYLE_NAME},
        {QStringLiteral("StartSLS"), tr("Startup Slide Show"), o.STARTSLS},
        {QStringLiteral("Dwnldfldrloc"), tr("Folder Location to Save Transfered Photos"),
         o.DWNLDPICTPATH},
        {QStringLiteral("TranEffSec"), tr("Number of Seconds for Transition Effect"), o.TRANS_TIME},
        {QStringLiteral("IPUserName"), tr("Name to display on Network"), o.IPUSER_NAME},
        {QStringLiteral("AutoRunSent"), captions.autoRun, o.AUTORUN_FLG},
        {QStringLiteral("FrmEMailAddr"), tr("From EMail Address"), o.FROM_EMAIL},
    };
    // The ten addresses sit between FrmEMailAddr and FillEMailTo and are named from 1, for example
    // "To EMail Address 3".
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i)
        values.append(
            {toAddressField(i + 1), tr("To EMail Address %1").arg(i + 1), o.toAddresses[i]});
    values.append({
        {QStringLiteral("FillEMailTo"), captions.fillTo, o.AUTOFILLEM_FLG},
        {QStringLiteral("BoldType"), captions.bold, o.EMBOLD_FLG},
        {QStringLiteral("AutoStart"), captions.autoStart, o.AUTOSTRT_FLG},
        {QStringLiteral("NumEMails"), tr("Number of EMails to Read on Receive"), o.NUMEMAIL_READ},
        {QStringLiteral("StrtTips"), captions.quickStart, o.RUNQKSTRT_FLG},
    });
    return values;
}

QStringList write(Table &table, const QList<OptionValue> &values)
{
    // With the ID index, First is the record with the lowest ID.
    table.setIndexFieldNames(QStringLiteral("ID"));
    if (table.RecordCount() == 0) {
        table.Append();
    } else {
        table.First();
        table.Edit();
    }
    QStringList refused;
    try {
        for (const OptionValue &v : values) {
            try {
                // Each field is set in its own try, so a TableError refuses only that value. The
                // loop goes on, and the field keeps its previous value.
                table.setField(v.field, v.value);
            } catch (const TableError &error) {
                // Each refusal reads as the quoted option name, a colon and the table's message.
                refused.append(QCoreApplication::translate("OptionsRecord", "\"%1\": %2")
                                   .arg(v.option, error.message()));
            }
        }
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    return refused;
}

} // namespace OptionsRecord

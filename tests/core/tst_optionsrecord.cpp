// SPDX-License-Identifier: GPL-3.0-or-later
// The options record without a window: reading it over the options in use, the values Save
// writes and their names, and both round trips through a real options table file.
#include "TestRoot.h"

#include "core/OptionsRecord.h"
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(StoredOptions)

namespace {

const QStringList placementFields{"WinLeft", "WinTop", "WinHeight", "WinWidth"};

// Every option as "NAME=value", so a failing comparison names the option that differs.
QStringList describe(const StoredOptions &o)
{
    QStringList out{
        "STYLE_NAME=" + o.STYLE_NAME,       "STARTSLS=" + o.STARTSLS,
        "DWNLDPICTPATH=" + o.DWNLDPICTPATH, "TRANS_TIME=" + QString::number(o.TRANS_TIME),
        "IPUSER_NAME=" + o.IPUSER_NAME,     "AUTORUN_FLG=" + QString::number(o.AUTORUN_FLG),
        "FROM_EMAIL=" + o.FROM_EMAIL,
    };
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i)
        out << QStringLiteral("To%1=").arg(i + 1) + o.toAddresses[i];
    out << "AUTOFILLEM_FLG=" + QString::number(o.AUTOFILLEM_FLG)
        << "WINLEFT=" + QString::number(o.WINLEFT) << "WINTOP=" + QString::number(o.WINTOP)
        << "WINHEIGHT=" + QString::number(o.WINHEIGHT) << "WINWIDTH=" + QString::number(o.WINWIDTH)
        << "EMBOLD_FLG=" + QString::number(o.EMBOLD_FLG)
        << "AUTOSTRT_FLG=" + QString::number(o.AUTOSTRT_FLG)
        << "NUMEMAIL_READ=" + QString::number(o.NUMEMAIL_READ)
        << "RUNQKSTRT_FLG=" + QString::number(o.RUNQKSTRT_FLG);
    return out;
}

// Options in use that differ from every value the rows below store.
StoredOptions inUse()
{
    StoredOptions o;
    o.STYLE_NAME = "Air.Style";
    o.STARTSLS = "Slide Show 1";
    o.DWNLDPICTPATH = "/root/Pictures/";
    o.TRANS_TIME = 3;
    o.IPUSER_NAME = "Studio";
    o.AUTORUN_FLG = true;
    o.FROM_EMAIL = "me@example.org";
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i)
        o.toAddresses[i] = QStringLiteral("typed%1@example.org").arg(i + 1);
    o.AUTOFILLEM_FLG = true;
    o.WINLEFT = 10;
    o.WINTOP = 20;
    o.WINHEIGHT = 721;
    o.WINWIDTH = 489;
    o.EMBOLD_FLG = true;
    o.AUTOSTRT_FLG = true;
    o.NUMEMAIL_READ = 10;
    o.RUNQKSTRT_FLG = true;
    return o;
}

StoredOptions inUseWith(const std::function<void(StoredOptions &)> &change)
{
    StoredOptions o = inUse();
    change(o);
    return o;
}

// A value for every option, none of them a default.
StoredOptions everyOption()
{
    StoredOptions o;
    o.STYLE_NAME = "Dark.Style";
    o.STARTSLS = "Garden";
    o.DWNLDPICTPATH = "/media/in/";
    o.TRANS_TIME = 17;
    o.IPUSER_NAME = "Kitchen";
    o.AUTORUN_FLG = true;
    o.FROM_EMAIL = "sender@example.org";
    for (int i = 0; i < StoredOptions::presetAddressCount; ++i)
        o.toAddresses[i] = QStringLiteral(" to%1@example.org ").arg(i + 1);
    o.AUTOFILLEM_FLG = true;
    o.WINLEFT = 31;
    o.WINTOP = 42;
    o.WINHEIGHT = 653;
    o.WINWIDTH = 517;
    o.EMBOLD_FLG = true;
    o.AUTOSTRT_FLG = true;
    o.NUMEMAIL_READ = 250;
    o.RUNQKSTRT_FLG = false;
    return o;
}

const OptionCaptions captions{"Show received photos", "Fill To", "Bold tiles", "Run at start",
                              "Quick start"};

// An options table holding one record with the given fields; every other field stays null.
std::unique_ptr<Table> recordWith(const QVariantMap &fields)
{
    auto table = std::make_unique<Table>(optionsFields());
    table->CreateDataSet();
    table->Append();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        table->setField(it.key(), it.value());
    table->Post();
    return table;
}

std::unique_ptr<Table> openFile(const QString &path)
{
    auto table = std::make_unique<Table>(optionsFields());
    table->setFileName(path);
    table->Open();
    return table;
}

} // namespace

class TestOptionsRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedFieldReplacesItsOptionAlone_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<StoredOptions>("expected");
        QTest::addColumn<bool>("held");
        const auto row = [](const char *name, const QString &field, const QVariant &stored,
                            const std::function<void(StoredOptions &)> &change) {
            QTest::newRow(name) << field << stored << inUseWith(change) << true;
        };
        const auto keeps = [](const char *name, const QString &field, const QVariant &stored) {
            QTest::newRow(name) << field << stored << inUse() << false;
        };
        row("style", "StyleName", "Dark.Style", [](auto &o) { o.STYLE_NAME = "Dark.Style"; });
        row("start-up show", "StartSLS", "Garden", [](auto &o) { o.STARTSLS = "Garden"; });
        row("photo folder", "Dwnldfldrloc", "/media/in/",
            [](auto &o) { o.DWNLDPICTPATH = "/media/in/"; });
        row("transition seconds", "TranEffSec", 61, [](auto &o) { o.TRANS_TIME = 61; });
        row("network name", "IPUserName", "Kitchen", [](auto &o) { o.IPUSER_NAME = "Kitchen"; });
        row("empty network name", "IPUserName", "", [](auto &o) { o.IPUSER_NAME.clear(); });
        row("received photos off", "AutoRunSent", false, [](auto &o) { o.AUTORUN_FLG = false; });
        row("sender", "FrmEMailAddr", "sender@example.org",
            [](auto &o) { o.FROM_EMAIL = "sender@example.org"; });
        row("first preset", "ToEMailAddr1", "a@example.org",
            [](auto &o) { o.toAddresses[0] = "a@example.org"; });
        row("last preset as typed", "ToEMailAddr10", " j@example.org ",
            [](auto &o) { o.toAddresses[9] = " j@example.org "; });
        row("fill To off", "FillEMailTo", false, [](auto &o) { o.AUTOFILLEM_FLG = false; });
        row("left", "WinLeft", -40, [](auto &o) { o.WINLEFT = -40; });
        row("top", "WinTop", 0, [](auto &o) { o.WINTOP = 0; });
        row("height", "WinHeight", 650, [](auto &o) { o.WINHEIGHT = 650; });
        row("width", "WinWidth", 530, [](auto &o) { o.WINWIDTH = 530; });
        row("bold off", "BoldType", false, [](auto &o) { o.EMBOLD_FLG = false; });
        row("run at start off", "AutoStart", false, [](auto &o) { o.AUTOSTRT_FLG = false; });
        row("no mails", "NumEMails", 0, [](auto &o) { o.NUMEMAIL_READ = 0; });
        row("quick start off", "StrtTips", false, [](auto &o) { o.RUNQKSTRT_FLG = false; });
        keeps("empty sender", "FrmEMailAddr", "");
        keeps("empty fourth preset", "ToEMailAddr4", "");
        keeps("empty last preset", "ToEMailAddr10", "");
        // Only the record's creation stamp: no option is stored.
        keeps("stamp only", "DateCreated", "20160105973");
    }

    // A record holding one field changes that option only; the null fields keep theirs.
    void storedFieldReplacesItsOptionAlone()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(StoredOptions, expected);
        QFETCH(bool, held);
        const auto table = recordWith({{field, stored}});
        const OptionsRecord::Loaded loaded = OptionsRecord::read(*table, inUse());
        QCOMPARE(describe(loaded.options), describe(expected));
        QCOMPARE(loaded.holds(field), held);
        QCOMPARE(loaded.stored.size(), held ? 1 : 0);
    }

    void nullRecordKeepsEveryOption()
    {
        const auto table = recordWith({});
        const OptionsRecord::Loaded loaded = OptionsRecord::read(*table, inUse());
        QCOMPARE(describe(loaded.options), describe(inUse()));
        QVERIFY(loaded.stored.isEmpty());
    }

    void optionNames_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("option");
        QTest::newRow("style") << "StyleName"
                               << "Style";
        QTest::newRow("start-up show") << "StartSLS"
                                       << "Startup Slide Show";
        QTest::newRow("photo folder") << "Dwnldfldrloc"
                                      << "Folder Location to Save Transfered Photos";
        QTest::newRow("transition seconds") << "TranEffSec"
                                            << "Number of Seconds for Transition Effect";
        QTest::newRow("network name") << "IPUserName"
                                      << "Name to display on Network";
        QTest::newRow("received photos") << "AutoRunSent" << captions.autoRun;
        QTest::newRow("sender") << "FrmEMailAddr"
                                << "From EMail Address";
        QTest::newRow("first preset") << "ToEMailAddr1"
                                      << "To EMail Address 1";
        QTest::newRow("seventh preset") << "ToEMailAddr7"
                                        << "To EMail Address 7";
        QTest::newRow("last preset") << "ToEMailAddr10"
                                     << "To EMail Address 10";
        QTest::newRow("fill To") << "FillEMailTo" << captions.fillTo;
        QTest::newRow("bold") << "BoldType" << captions.bold;
        QTest::newRow("run at start") << "AutoStart" << captions.autoStart;
        QTest::newRow("mails") << "NumEMails"
                               << "Number of EMails to Read on Receive";
        QTest::newRow("quick start") << "StrtTips" << captions.quickStart;
    }

    // Each value Save writes carries the name the user knows its option by; the check boxes'
    // options are named by their captions.
    void optionNames()
    {
        QFETCH(QString, field);
        QFETCH(QString, option);
        const QList<OptionValue> values = OptionsRecord::values(everyOption(), captions);
        const auto it = std::find_if(values.cbegin(), values.cend(),
                                     [&](const OptionValue &v) { return v.field == field; });
        QVERIFY2(it != values.cend(), qPrintable(field));
        QCOMPARE(it->option, option);
    }

    // Save writes every field of the record in record order but the key, the placement and the
    // creation stamp.
    void valuesCoverTheRecordButThePlacement()
    {
        const QStringList expected{
            "StyleName",    "StartSLS",      "Dwnldfldrloc", "TranEffSec",   "IPUserName",
            "AutoRunSent",  "FrmEMailAddr",  "ToEMailAddr1", "ToEMailAddr2", "ToEMailAddr3",
            "ToEMailAddr4", "ToEMailAddr5",  "ToEMailAddr6", "ToEMailAddr7", "ToEMailAddr8",
            "ToEMailAddr9", "ToEMailAddr10", "FillEMailTo",  "BoldType",     "AutoStart",
            "NumEMails",    "StrtTips",
        };
        QStringList written;
        for (const OptionValue &v : OptionsRecord::values(everyOption(), captions))
            written << v.field;
        QCOMPARE(written, expected);
    }

    // What Save writes is read back whole at the next start; the placement, written at close
    // only, stays null and keeps the placement in use.
    void writtenOptionsReadBack()
    {
        TestRoot root;
        const QString path = root.file("Options.cds");
        {
            Table table(optionsFields());
            table.CreateDataSet();
            const QStringList refused =
                OptionsRecord::write(table, OptionsRecord::values(everyOption(), captions));
            QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
            table.SaveToFile(path);
        }
        const auto stored = openFile(path);
        QCOMPARE(stored->RecordCount(), 1);
        for (const QString &field : placementFields)
            QVERIFY2(stored->isNull(field), qPrintable(field));

        const OptionsRecord::Loaded loaded = OptionsRecord::read(*stored, inUse());
        StoredOptions expected = everyOption();
        expected.WINLEFT = inUse().WINLEFT;
        expected.WINTOP = inUse().WINTOP;
        expected.WINHEIGHT = inUse().WINHEIGHT;
        expected.WINWIDTH = inUse().WINWIDTH;
        QCOMPARE(describe(loaded.options), describe(expected));
    }

    // Reading a full record and saving it again leaves every field as it was, the placement
    // and the creation stamp included, in the one record.
    void readOptionsWriteBackUnchanged()
    {
        TestRoot root;
        const QString path = root.file("Options.cds");
        QVariantMap full;
        const StoredOptions o = everyOption();
        for (const OptionValue &v : OptionsRecord::values(o, captions))
            full.insert(v.field, v.value);
        full.insert("WinLeft", o.WINLEFT);
        full.insert("WinTop", o.WINTOP);
        full.insert("WinHeight", o.WINHEIGHT);
        full.insert("WinWidth", o.WINWIDTH);
        full.insert("DateCreated", "20151225143045");
        recordWith(full)->SaveToFile(path);

        const auto table = openFile(path);
        const OptionsRecord::Loaded loaded = OptionsRecord::read(*table, StoredOptions{});
        QCOMPARE(describe(loaded.options), describe(o));
        QSet<QString> options(full.keyBegin(), full.keyEnd());
        options.remove("DateCreated");
        QCOMPARE(loaded.stored, options);
        const QStringList refused =
            OptionsRecord::write(*table, OptionsRecord::values(loaded.options, captions));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
        table->SaveToFile();

        const auto again = openFile(path);
        QCOMPARE(again->RecordCount(), 1);
        for (auto it = full.cbegin(); it != full.cend(); ++it)
            QCOMPARE(again->field(it.key()), it.value());
    }
};

QTEST_GUILESS_MAIN(TestOptionsRecord)
#include "tst_optionsrecord.moc"

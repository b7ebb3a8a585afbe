// SPDX-License-Identifier: GPL-3.0-or-later
// The one record of the options table: what it holds, how it is read over the values in use and
// how it is written field by field. A value the record cannot hold is refused alone: its field
// keeps the value it had, and every other option is still stored.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class Table;

// The options the record keeps, named as the main window's state fields.
struct StoredOptions
{
    static constexpr int presetAddressCount = 10;

    QString STYLE_NAME;
    QString STARTSLS;
    QString DWNLDPICTPATH;
    int TRANS_TIME = 0;
    QString IPUSER_NAME;
    bool AUTORUN_FLG = false;
    QString FROM_EMAIL;
    // The preset recipient addresses, ToEMailAddr1 to ToEMailAddr10, as typed.
    std::array<QString, presetAddressCount> toAddresses;
    bool AUTOFILLEM_FLG = false;
    int WINLEFT = 0;
    int WINTOP = 0;
    int WINHEIGHT = 0;
    int WINWIDTH = 0;
    bool EMBOLD_FLG = false;
    bool AUTOSTRT_FLG = false;
    int NUMEMAIL_READ = 0;
    bool RUNQKSTRT_FLG = false;
};

// The Options page names its check box options by their captions.
struct OptionCaptions
{
    QString autoRun;    // AutoRunSent
    QString fillTo;     // FillEMailTo
    QString bold;       // BoldType
    QString autoStart;  // AutoStart
    QString quickStart; // StrtTips
};

struct OptionValue
{
    QString field;  // field of the options record
    QString option; // the option's name as the Options page shows it
    QVariant value;
};

namespace OptionsRecord {

// The field of the n-th preset recipient address, n from 1.
QString toAddressField(int n);

struct Loaded
{
    StoredOptions options;
    QSet<QString> stored; // the fields that held a value

    bool holds(const QString &field) const { return stored.contains(field); }
};

// Reads the table's current record over current: a field that holds a value replaces its
// option, a null one (for the sender and the preset addresses also an empty text) keeps it.
Loaded read(const Table &table, const StoredOptions &current);

// What Save stores, in record order: every option but the window placement, which is stored
// at each close instead.
QList<OptionValue> values(const StoredOptions &options, const OptionCaptions &captions);

// Appends the record when the table is empty, else edits its first record in ID order, then
// posts it. Returns one line per refused value, naming its option and why. A failing post
// leaves the table browsing as before, never half edited.
QStringList write(Table &table, const QList<OptionValue> &values);

} // namespace OptionsRecord

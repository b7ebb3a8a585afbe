// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory record set with a fixed, typed field list, saved whole to a SQLite file.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <vector>

enum class FieldType
{
    AutoInc,
    String,
    Int16,
    Int32,
    Int64,
    Float,
    Boolean,
    DateTime
};

struct FieldDef
{
    QString name;
    FieldType type;
    int size = 0; // maximum characters, strings only
};

// Raised by every failing table operation; what() is the message the user sees.
class TableError : public std::runtime_error
{
public:
    explicit TableError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class Table
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    explicit Table(QList<FieldDef> fields);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const QList<FieldDef> &fieldDefs() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when unknown

    // A table on a file from elsewhere: Open refuses a symbolic link in its place; the table
    // refuses every change and never writes. Every file, ours too, is read with the defences for
    // files made to do harm: a bad one is refused in bounded time and memory.
    void setUntrustedReadOnly(bool on) { m_untrusted = on; }
    bool untrustedReadOnly() const { return m_untrusted; }

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    void CreateDataSet();
    void Open();
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void SaveToFile(const QString &fileName = {});
    // Starts reading fileName on a worker thread, its records sorted by indexFieldNames. The
    // next Open() takes them from there when FileName is that file and it has not changed
    // since; a file that cannot be read is refused by that Open(), as without this.
    void prefetch(const QString &fileName, const QString &indexFieldNames = {});
    void LoadFromFile(const QString &fileName);

    QString IndexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &names);
    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool on);

    int RecordCount() const;
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool Locate(const QStringList &fieldNames, const QVariantList &values);

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    QVariant field(int position) const;
    QVariant field(const QString &name) const;
    void setField(int position, const QVariant &value);
    void setField(const QString &name, const QVariant &value);
    bool isNull(int position) const { return field(position).isNull(); }
    bool isNull(const QString &name) const { return field(name).isNull(); }

    // Whether the records changed since they were last read from or written to FileName.
    bool modified() const;
    // The last auto-increment value assigned (0 before the first); stored with the file.
    qint32 lastAutoIncValue() const;

    // Hooks: the new-record hook runs inside Append, the before-post hook at the start of Post.
    std::function<void(Table &)> onNewRecord;
    std::function<void(Table &)> onBeforePost;

private:
    struct Private;
    Private *d;
    QList<FieldDef> m_fields;
    QString m_fileName;
    QString m_indexFieldNames;
    QString m_filter;
    bool m_filtered = false;
    bool m_untrusted = false;
    State m_state = State::Inactive;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Table.h"
#include "TableInternal.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <limits>

using namespace tablestore;

namespace {

// Sort order of records: the sort fields in turn, then the order of adding.
bool lessBy(const QList<FieldDef> &fields, const std::vector<int> &sortFields, const Record *a,
            const Record *b)
{
    // Sort fields are compared in turn; the first unequal one decides.
    for (int f : sortFields) {
        const int c = compareValues(fields.at(f).type, a->values[f], b->values[f]);
        if (c != 0)
            return c < 0;
    }
    // seq is unique per record, so the order is strict and total. Two records with equal sort
    // values, seq 3 and seq 7, always come out as 3 before 7.
    return a->seq < b->seq;
}

// A file read in the background, with its records already in one sort order.
struct Fetched
{
    // Its records are owned by unique_ptr, so moving them into the table keeps the Record
    // addresses held in order valid.
    FileContents contents;
    // Filled only when sort fields were given; otherwise it is empty.
    std::vector<Record *> order;
    // A non-empty error means the read failed, and Open rethrows it.
    QString error;
};

} // namespace

struct Table::Private
{
    // Delete binary-searches this list by seq, so records must stay in ascending seq order. Post
    // only appends with a growing nextSeq.
    std::vector<std::unique_ptr<Record>> records; // in the order of adding (seq ascending)
    // Holds non-owning pointers into records.
    std::vector<Record *> view;                   // visible records in sort order
    // Every record in sort order, kept between filter changes so that filtering stays linear;
    // empty and stale after a change of the records or the order.
    std::vector<Record *> ordered;
    bool orderedValid = false;
    int pos = -1; // current record in view, -1 when none
    bool bof = true;
    bool eof = true;
    bool changed = false;
    // The last number handed out. Append increments it before use, so after CreateDataSet the
    // first number is 1.
    qint32 autoInc = 0;
    quint64 nextSeq = 1;
    std::vector<int> sortFields;
    std::optional<FilterExpr> filter; // the parsed filter text, applied only when filtered
    std::vector<QVariant> buffer;     // the record being edited or inserted
    // Null in insert state, because the new record is not stored until Post.
    Record *editing = nullptr;        // the stored record behind buffer in edit state

    // A background read started by prefetch(), and what the file looked like then.
    QFuture<std::shared_ptr<Fetched>> fetch;
    QString fetchName;
    // Together with fetchModified, a snapshot of the file taken when the read began.
    qint64 fetchSize = -1;
    QDateTime fetchModified;
    std::vector<int> fetchSortFields;
    // The order of all records for spareFields, from a background read, until records change.
    std::vector<Record *> spareOrder;
    std::vector<int> spareFields;

    bool less(const QList<FieldDef> &fields, const Record *a, const Record *b) const
    {
        return lessBy(fields, sortFields, a, b);
    }

    void dropSpare()
    {
        spareOrder.clear();
        spareFields.clear();
    }

    // The background read of fileName when one was started and the file is unchanged since.
    std::shared_ptr<Fetched> takeFetched(const QString &fileName)
    {
        if (!fetch.isValid())
            return nullptr;
        // result() blocks until the background read has finished.
        std::shared_ptr<Fetched> fetched = fetch.result();
        // Cleared before the checks, so a background read is used at most once even when it is
        // discarded.
        fetch = {};
        const QFileInfo now(fileName);
        // A different name, or a size or modification time that changed since prefetch, means the
        // file may differ. The result is dropped and the caller reads the file itself.
        if (fileName != fetchName || now.size() != fetchSize || now.lastModified() != fetchModified)
            return nullptr;
        return fetched;
    }

    Record *currentRecord() const
    {
        return pos >= 0 && pos < int(view.size()) ? view[pos] : nullptr;
    }

    // Rebuilds the visible list and keeps `keep` current when it stays visible.
    void rebuildView(const Table &t, Record *keep);

    void orderChanged()
    {
        ordered.clear();
        orderedValid = false;
    }

    // Removes a record from a list in sort order while its values still place it there.
    void take(std::vector<Record *> &list, const QList<FieldDef> &fields, Record *rec) const
    {
        // The binary search assumes the list is still in the order given by the record's current
        // values. If it misses, a linear search removes the record anyway.
        auto it =
            sortFields.empty()
                ? std::lower_bound(list.begin(), list.end(), rec,
                                   [](const Record *a, const Record *b) { return a->seq < b->seq; })
                : std::lower_bound(
                      list.begin(), list.end(), rec,
                      [&](const Record *a, const Record *b) { return less(fields, a, b); });
        if (it != list.end() && *it == rec)
            list.erase(it);
        else if ((it = std::find(list.begin(), list.end(), rec)) != list.end())
            list.erase(it);
    }

    // Inserts a record into a list in sort order; without one, records keep the order of adding.
    std::vector<Record *>::iterator place(std::vector<Record *> &list,
                                          const QList<FieldDef> &fields, Record *rec) const
    {
        // With sort fields less() never ties, so the record lands exactly at its sorted place.
        // Without them, a new record has the largest seq and goes to the end.
        const auto at =
            sortFields.empty()
                ? std::lower_bound(list.begin(), list.end(), rec,
                                   [](const Record *a, const Record *b) { return a->seq < b->seq; })
                : std::upper_bound(
                      list.begin(), list.end(), rec,
                      [&](const Record *a, const Record *b) { return less(fields, a, b); });
        return list.insert(at, rec);
    }
};

namespace {

bool sameFile(const QString &a, const QString &b)
{
    // An empty name never matches, not even another empty name.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // absoluteFilePath does not resolve symbolic links, and the comparison is case-sensitive.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

Table::Table(QList<FieldDef> fields) : m_fields(std::move(fields))
{
    QSet<QString> seen;
    for (const FieldDef &def : std::as_const(m_fields)) {
        // Names are compared lowercased, so "Name" and "NAME" clash. This is what lets
        // fieldIndex's case-insensitive fallback find a single field.
        if (def.name.isEmpty() || seen.contains(def.name.toLower()))
            throw TableError(
                QStringLiteral("The field name \"%1\" is empty or used twice.").arg(def.name));
        seen.insert(def.name.toLower());
    }
    d = new Private; // after the checks, so a refused field list leaks nothing
}

// Only an explicit Close writes back: the program closes its tables as it ends, and a table
// dropped on a failed start-up must leave the files alone.
Table::~Table()
{
    delete d;
}

int Table::fieldIndex(const QString &name) const
{
    // The exact spelling is tried first, then any case. With slideShowFields, "slsname" finds
    // position 1.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name == name)
            return i;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Table::modified() const
{
    return d->changed;
}

qint32 Table::lastAutoIncValue() const
{
    return d->autoInc;
}

// ---- internal helpers ----------------------------------------------------------------------

namespace {

[[noreturn]] void notOpen(const QString &fileName, const char *operation)
{
    throw TableError(QStringLiteral("The table %1 is not open (%2).")
                         .arg(fileName.isEmpty() ? QStringLiteral("(without a file)") : fileName,
                              QLatin1String(operation)));
}

} // namespace

static void requireActive(const Table &t, const char *operation)
{
    if (!t.Active())
        notOpen(t.FileName(), operation);
}

static void requireWritable(const Table &t, const char *operation)
{
    requireActive(t, operation);
    // Writing operations also refuse tables opened with untrusted reading.
    if (t.untrustedReadOnly())
        throw TableError(QStringLiteral("The table %1 is read-only (%2).")
                             .arg(t.FileName(), QLatin1String(operation)));
}

static bool passes(const Table &t, const std::optional<FilterExpr> &filter, const Record *r)
{
    // With filtering off, or with no parsed filter, every record is visible.
    if (!t.Filtered() || !filter)
        return true;
    const QVariant &v = r->values[filter->field];
    // A null value never passes, so records with an empty filter field are hidden.
    return v.isValid() &&
           compareValues(t.fieldDefs().at(filter->field).type, v, filter->value) == 0;
}

void Table::Private::rebuildView(const Table &t, Record *keep)
{
    // The order sorted in the background is reused only when the current sort fields equal the
    // ones prefetch sorted by. It is consumed once.
    if (!orderedValid && !sortFields.empty() && sortFields == spareFields) {
        ordered = std::move(spareOrder);
        dropSpare();
        orderedValid = true;
    }
    if (!orderedValid) {
        ordered.clear();
        ordered.reserve(records.size());
        for (const auto &r : records)
            ordered.push_back(r.get());
        // less() ends on the unique seq, so the order is total and needs no stable sort.
        if (!sortFields.empty())
            std::sort(ordered.begin(), ordered.end(),
                      [&](const Record *a, const Record *b) { return less(t.fieldDefs(), a, b); });
        orderedValid = true;
    }
    view.clear();
    view.reserve(ordered.size());
    for (Record *r : ordered)
        if (passes(t, filter, r))
            view.push_back(r);
    // The current record becomes the first row, or `keep` if it is still visible.
    pos = view.empty() ? -1 : 0;
    if (keep) {
        const auto it = std::find(view.begin(), view.end(), keep);
        if (it != view.end())
            pos = int(it - view.begin());
    }
    // Bof holds at the first row or with no rows; Eof is set here only when the view is empty.
    bof = pos <= 0;
    eof = view.empty();
}

// Posts a pending edit before an operation that moves or rebuilds the record set.
static void checkBrowse(Table &t)
{
    if (t.state() == Table::State::Edit || t.state() == Table::State::Insert)
        t.Post();
}

// ---- opening and closing --------------------------------------------------------------------

void Table::CreateDataSet()
{
    // The table must be closed first, so unsaved records are never silently replaced.
    if (Active())
        throw TableError(
            QStringLiteral("The table %1 is already open; close it before creating it anew.")
                .arg(m_fileName));
    d->records.clear();
    d->orderChanged();
    d->dropSpare();
    // Numbering starts again, so the first Append gets 1.
    d->autoInc = 0;
    d->nextSeq = 1;
    d->changed = false;
    d->editing = nullptr;
    d->buffer.clear();
    m_state = State::Browse;
    d->rebuildView(*this, nullptr);
}

void Table::Open()
{
    if (Active())
        return;
    if (m_fileName.isEmpty())
        throw TableError(QStringLiteral("The table cannot be opened: it has no file name."));
    FileContents contents;
    std::vector<Record *> order;
    // Untrusted reads ignore and discard any background read and pass true to readTableFile.
    if (m_untrusted) {
        d->fetch = {};
        contents = readTableFile(m_fileName, m_fields, true);
    } else if (const std::shared_ptr<Fetched> fetched = d->takeFetched(m_fileName)) {
        if (!fetched->error.isEmpty())
            throw TableError(fetched->error);
        contents = std::move(fetched->contents);
        order = std::move(fetched->order);
    } else {
        contents = readTableFile(m_fileName, m_fields);
    }
    d->records = std::move(contents.records);
    d->orderChanged();
    d->dropSpare();
    // order is non-empty only when the prefetch was given sort fields.
    if (!order.empty()) {
        d->spareOrder = std::move(order);
        d->spareFields = d->fetchSortFields;
    }
    d->autoInc = contents.autoInc;
    // New records continue numbering after the seq of the last record read.
    d->nextSeq = d->records.empty() ? 1 : d->records.back()->seq + 1;
    d->changed = false;
    d->editing = nullptr;
    d->buffer.clear();
    m_state = State::Browse;
    d->rebuildView(*this, nullptr);
}

void Table::Close()
{
    if (!Active())
        return;
    // A pending edit is discarded, not posted.
    if (m_state == State::Edit || m_state == State::Insert)
        Cancel();
    // Writes when there are changes, or when the file does not exist yet, so closing a freshly
    // created table creates its file. Untrusted tables never write.
    if (!m_untrusted && !m_fileName.isEmpty() && (d->changed || !QFileInfo::exists(m_fileName))) {
        writeTableFile(m_fileName, m_fields, d->records, d->autoInc);
        d->changed = false;
    }
    d->records.clear();
    d->orderChanged();
    d->dropSpare();
    d->view.clear();
    d->pos = -1;
    d->bof = d->eof = true;
    m_state = State::Inactive;
}

void Table::SaveToFile(const QString &fileName)
{
    requireWritable(*this, "SaveToFile");
    checkBrowse(*this);
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    if (target.isEmpty())
        throw TableError(QStringLiteral("The table cannot be saved: it has no file name."));
    writeTableFile(target, m_fields, d->records, d->autoInc);
    // Saving to another file leaves changed set, so Close still writes FileName.
    if (sameFile(target, m_fileName))
        d->changed = false;
}

void Table::LoadFromFile(const QString &fileName)
{
    // Close first writes any changes to the old FileName.
    Close();
    FileContents contents = readTableFile(fileName, m_fields, m_untrusted);
    d->records = std::move(contents.records);
    d->orderChanged();
    d->dropSpare();
    d->autoInc = contents.autoInc;
    d->nextSeq = d->records.empty() ? 1 : d->records.back()->seq + 1;
    // Records read from another file differ from what FileName holds.
    d->changed = !m_fileName.isEmpty() && !sameFile(fileName, m_fileName);
    d->editing = nullptr;
    d->buffer.clear();
    m_state = State::Browse;
    d->rebuildView(*this, nullptr);
}

void Table::prefetch(const QString &fileName, const QString &indexFieldNames)
{
    const QFileInfo info(fileName);
    // Does nothing when the table is already open, untrusted, or the name is not an existing file.
    if (Active() || m_untrusted || !info.isFile())
        return;
    std::vector<int> sortFields;
    for (const QString &part : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int f = fieldIndex(part.trimmed());
        if (f < 0)
            return; // setIndexFieldNames will say what is wrong
        sortFields.push_back(f);
    }
    // The file's size and time are recorded so takeFetched can tell whether it changed before
    // Open.
    d->fetchName = fileName;
    d->fetchSize = info.size();
    d->fetchModified = info.lastModified();
    d->fetchSortFields = sortFields;
    // The lambda captures copies of the name, fields and sort fields, so the background thread
    // touches no member of the table.
    d->fetch = QtConcurrent::run([fileName, fields = m_fields, sortFields] {
        auto fetched = std::make_shared<Fetched>();
        try {
            fetched->contents = readTableFile(fileName, fields);
        } catch (const TableError &error) {
            // The error text is carried back and rethrown by Open on the main thread.
            fetched->error = error.message();
            return fetched;
        }
        if (!sortFields.empty()) {
            fetched->order.reserve(fetched->contents.records.size());
            for (const auto &r : fetched->contents.records)
                fetched->order.push_back(r.get());
            std::sort(
                fetched->order.begin(), fetched->order.end(),
                [&](const Record *a, const Record *b) { return lessBy(fields, sortFields, a, b); });
        }
        return fetched;
    });
}

// ---- order and filter -----------------------------------------------------------------------

void Table::setIndexFieldNames(const QString &names)
{
    std::vector<int> fields;
    // Empty parts are skipped, so "SLSName; ;ID" gives positions 1 and 0. An empty string clears
    // the sort and restores the order of adding.
    const QStringList parts = names.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const int f = fieldIndex(name);
        if (f < 0)
            throw TableError(
                QStringLiteral("The sort order \"%1\" names the unknown field \"%2\" (table %3).")
                    .arg(names, name, m_fileName));
        fields.push_back(f);
    }
    // Names are checked before a pending edit is posted, so an unknown name throws with the edit
    // untouched.
    if (Active())
        checkBrowse(*this);
    m_indexFieldNames = names;
    d->sortFields = std::move(fields);
    d->orderChanged();
    // While closed the order is only stored; Open applies it when it builds the view.
    if (Active())
        d->rebuildView(*this, d->currentRecord());
}

void Table::setFilter(const QString &filter)
{
    // Parsing first means a bad filter throws before anything changes.
    auto parsed = parseFilter(filter, m_fields, [this](const QString &n) { return fieldIndex(n); });
    if (Active())
        checkBrowse(*this);
    m_filter = filter;
    d->filter = std::move(parsed);
    if (Active())
        d->rebuildView(*this, d->currentRecord());
}

void Table::setFiltered(bool on)
{
    if (Active())
        checkBrowse(*this);
    m_filtered = on;
    if (Active())
        d->rebuildView(*this, d->currentRecord());
}

// ---- navigation -----------------------------------------------------------------------------

int Table::RecordCount() const
{
    return Active() ? int(d->view.size()) : 0;
}

void Table::First()
{
    requireActive(*this, "First");
    checkBrowse(*this);
    // An empty view gives pos -1 with both Bof and Eof true.
    d->pos = d->view.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->view.empty();
}

void Table::Next()
{
    requireActive(*this, "Next");
    checkBrowse(*this);
    if (d->pos + 1 < int(d->view.size())) {
        ++d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        // At the last row pos stays where it is and only Eof is raised.
        d->eof = true;
    }
}

void Table::Prior()
{
    requireActive(*this, "Prior");
    checkBrowse(*this);
    if (d->pos > 0) {
        --d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

void Table::Last()
{
    requireActive(*this, "Last");
    checkBrowse(*this);
    // On an empty view pos becomes -1.
    d->pos = int(d->view.size()) - 1;
    d->eof = true;
    d->bof = d->view.empty();
}

bool Table::Eof() const
{
    if (!Active())
        return true;
    // During edit or insert both Eof and Bof report false.
    if (m_state != State::Browse)
        return false;
    return d->eof;
}

bool Table::Bof() const
{
    if (!Active())
        return true;
    if (m_state != State::Browse)
        return false;
    return d->bof;
}

bool Table::Locate(const QStringList &fieldNames, const QVariantList &values)
{
    requireActive(*this, "Locate");
    QList<int> fields;
    for (const QString &entry : fieldNames) {
        // One entry may name several fields separated by ';', so {"SLSName;Type"} needs two
        // values.
        const QStringList parts = entry.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            const int f = fieldIndex(part.trimmed());
            if (f < 0)
                throw TableError(QStringLiteral("Locate names the unknown field \"%1\" (table %2).")
                                     .arg(part.trimmed(), m_fileName));
            fields.append(f);
        }
    }
    if (fields.size() != values.size())
        throw TableError(QStringLiteral("Locate was given %1 fields but %2 values (table %3).")
                             .arg(fields.size())
                             .arg(values.size())
                             .arg(m_fileName));
    checkBrowse(*this);

    QVariantList wanted;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef &def = m_fields.at(fields.at(i));
        try {
            // String fields take the value's text directly instead of passing it through
            // convertForField.
            wanted.append(def.type == FieldType::String && values.at(i).isValid()
                              ? QVariant(values.at(i).toString())
                              : convertForField(def, values.at(i)));
        } catch (const TableError &) {
            return false; // a value the field cannot hold matches no record
        }
    }
    // Only visible records are searched, in view order. The first match becomes current; with no
    // match pos is left unchanged.
    for (int r = 0; r < int(d->view.size()); ++r) {
        const Record *rec = d->view[r];
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i) {
            const int f = fields.at(i);
            match = compareValues(m_fields.at(f).type, rec->values[f], wanted.at(i)) == 0;
        }
        if (match) {
            d->pos = r;
            d->bof = false;
            d->eof = false;
            return true;
        }
    }
    return false;
}

// ---- editing --------------------------------------------------------------------------------

void Table::Append()
{
    requireWritable(*this, "Append");
    checkBrowse(*this);
    std::vector<QVariant> buffer(m_fields.size());
    bool hasAutoInc = false;
    for (int i = 0; i < m_fields.size(); ++i)
        hasAutoInc |= m_fields.at(i).type == FieldType::AutoInc;
    if (hasAutoInc) {
        // At the qint32 maximum the insert is refused rather than wrapping around.
        if (d->autoInc == std::numeric_limits<qint32>::max())
            throw TableError(
                QStringLiteral("The table %1 has used up its record numbers.").arg(m_fileName));
        // The number is spent even if the insert is later cancelled; Cancel does not give it back.
        ++d->autoInc;
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields.at(i).type == FieldType::AutoInc)
                buffer[i] = QVariant(int(d->autoInc));
    }
    d->buffer = std::move(buffer);
    d->editing = nullptr;
    m_state = State::Insert;
    if (onNewRecord) {
        try {
            // onNewRecord may fill defaults. If it throws, the insert is cancelled and the
            // exception passes on, with the number still spent.
            onNewRecord(*this);
        } catch (...) {
            Cancel();
            throw;
        }
    }
}

void Table::Edit()
{
    requireWritable(*this, "Edit");
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    Record *rec = d->currentRecord();
    // With no current record, Edit starts an insert instead.
    if (!rec) {
        Append();
        return;
    }
    // Edits go to a copy, so the stored record is unchanged until Post.
    d->buffer = rec->values;
    d->editing = rec;
    m_state = State::Edit;
}

void Table::Post()
{
    requireActive(*this, "Post");
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // The hook runs before anything changes. If it throws, the table stays in edit or insert state
    // with its buffer intact.
    if (onBeforePost)
        onBeforePost(*this);
    // A background order built for the old values no longer fits.
    d->dropSpare();

    Record *rec = nullptr;
    const int oldPos = d->pos;
    if (m_state == State::Insert) {
        auto owned = std::make_unique<Record>();
        owned->values = std::move(d->buffer);
        owned->seq = d->nextSeq++;
        rec = owned.get();
        d->records.push_back(std::move(owned));
    } else {
        rec = d->editing;
        // Take the record out of the lists while its old values still place it.
        d->take(d->view, m_fields, rec);
        if (d->orderedValid)
            d->take(d->ordered, m_fields, rec);
        rec->values = std::move(d->buffer);
    }
    // ordered is kept up to date only while valid; otherwise the next rebuildView sorts anew.
    if (d->orderedValid)
        d->place(d->ordered, m_fields, rec);
    d->buffer.clear();
    d->editing = nullptr;
    m_state = State::Browse;
    d->changed = true;

    // A posted record the filter hides leaves the current row near its old place. With oldPos 3
    // and three rows left, pos becomes 2; with none left it becomes -1.
    if (passes(*this, d->filter, rec)) {
        const auto inserted = d->place(d->view, m_fields, rec);
        d->pos = int(inserted - d->view.begin());
    } else {
        d->pos = std::min(std::max(oldPos, 0), int(d->view.size()) - 1);
    }
    // Both flags reset, so after a post in a non-empty view neither Bof nor Eof is set.
    d->bof = d->view.empty();
    d->eof = d->view.empty();
}

void Table::Cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    d->buffer.clear();
    d->editing = nullptr;
    m_state = State::Browse;
    // Keeps pos inside the view; an empty view gives -1.
    if (d->pos >= int(d->view.size()))
        d->pos = int(d->view.size()) - 1;
    d->bof = d->eof = d->view.empty();
}

void Table::Delete()
{
    requireWritable(*this, "Delete");
    // Deleting during an insert only discards the new record.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    // Unposted edits to the current record are lost before it is removed.
    Cancel();
    Record *rec = d->currentRecord();
    if (!rec)
        throw TableError(
            QStringLiteral("There is no record to delete in the table %1.").arg(m_fileName));
    d->dropSpare();
    d->view.erase(d->view.begin() + d->pos);
    if (d->orderedValid)
        d->take(d->ordered, m_fields, rec);
    // Binary search by seq relies on records staying in ascending seq order.
    const auto it = std::lower_bound(
        d->records.begin(), d->records.end(), rec->seq,
        [](const std::unique_ptr<Record> &r, quint64 seq) { return r->seq < seq; });
    if (it != d->records.end() && it->get() == rec)
        d->records.erase(it);
    // After deleting the last row the previous one becomes current.
    if (d->pos >= int(d->view.size()))
        d->pos = int(d->view.size()) - 1;
    d->bof = d->view.empty();
    d->eof = d->view.empty();
    d->changed = true;
}

// ---- field access ---------------------------------------------------------------------------

QVariant Table::field(int position) const
{
    requireActive(*this, "field");
    if (position < 0 || position >= m_fields.size())
        throw TableError(QStringLiteral("The table %1 has no field at position %2.")
                             .arg(m_fileName)
                             .arg(position));
    // In edit or insert state reads come from the buffer, so unposted values are visible.
    if (m_state == State::Edit || m_state == State::Insert)
        return d->buffer[position];
    const Record *rec = d->currentRecord();
    return rec ? rec->values[position] : QVariant();
}

QVariant Table::field(const QString &name) const
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw TableError(QStringLiteral("The table %1 has no field \"%2\".").arg(m_fileName, name));
    return field(f);
}

void Table::setField(int position, const QVariant &value)
{
    requireActive(*this, "setField");
    if (position < 0 || position >= m_fields.size())
        throw TableError(QStringLiteral("The table %1 has no field at position %2.")
                             .arg(m_fileName)
                             .arg(position));
    if (m_state != State::Edit && m_state != State::Insert)
        throw TableError(
            QStringLiteral("The field \"%1\" cannot be changed: the table %2 is not in edit or "
                           "insert state.")
                .arg(m_fields.at(position).name, m_fileName));
    const FieldDef &def = m_fields.at(position);
    QVariant converted = convertForField(def, value);
    // An explicit AutoInc value raises the counter. With autoInc at 5, setting 12 makes the next
    // Append use 13.
    if (def.type == FieldType::AutoInc && converted.isValid())
        d->autoInc = std::max(d->autoInc, qint32(converted.toInt()));
    d->buffer[position] = std::move(converted);
}

void Table::setField(const QString &name, const QVariant &value)
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw TableError(QStringLiteral("The table %1 has no field \"%2\".").arg(m_fileName, name));
    setField(f, value);
}

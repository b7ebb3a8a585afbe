// SPDX-License-Identifier: GPL-3.0-or-later
// The table file: a SQLite database holding a marker row, the field definitions and the records.
//
//   corvano_table(format TEXT, version INTEGER, autoinc INTEGER, record_count INTEGER) - one row
//   corvano_fields(position INTEGER PRIMARY KEY, name TEXT, type TEXT, size INTEGER)
//   records(row_order INTEGER PRIMARY KEY, "<field>" <INTEGER|REAL|TEXT>, ...)
//
// Date-times are stored as milliseconds since 1970-01-01 UTC, booleans as 0 or 1.
// A file is read through an immutable read-only connection, so nothing is ever written beside it;
// a file is written whole into a temporary file in the same folder that is then renamed over it.
// Every file is read as one that may have been made to do harm, whether received, restored from a
// backup or our own: SQLite's defences for hostile database files on, its schema compared with
// the one we write before anything in it is run, its size, its record count and the work spent on
// it bounded, so that a bad file is refused in bounded time and memory.
#include "TableInternal.h"
#include "UnfinishedSaves.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tablestore {

namespace {

constexpr const char *kFormatMarker = "CorvanoPro table";
constexpr int kFormatVersion = 1;

constexpr const char *kCreateMeta =
    "CREATE TABLE corvano_table(format TEXT NOT NULL, version INTEGER NOT NULL, "
    "autoinc INTEGER NOT NULL, record_count INTEGER NOT NULL)";
constexpr const char *kCreateFields =
    "CREATE TABLE corvano_fields(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "type TEXT NOT NULL, size INTEGER NOT NULL)";

// Bounds for every file: far above any table this program keeps (a hundred thousand photo
// entries), far below harm. The values in memory grow with the fields read, so the record count
// is bounded through them; a file read whole within these takes under 200 MB.
constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;
constexpr qint64 kMaxValues = 2'000'000;
// Reading a file within those bounds takes below 7 million virtual machine steps, half of them in
// the integrity check; the cap stops anything else at about 20 million.
constexpr int kMaxProgressCalls = 20'000; // times 1000 steps

struct ReadFailure
{
    QString why;
};

[[noreturn]] void fail(const QString &why)
{
    throw ReadFailure{why};
}

QString sqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

class Db
{
public:
    ~Db()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    sqlite3 *m_db = nullptr;
};

class Stmt
{
public:
    Stmt(sqlite3 *db, const QByteArray &sql)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail(sqliteMessage(db));
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

QByteArray quoteName(const QString &name)
{
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

const char *columnType(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return "TEXT";
    case FieldType::Float:
        return "REAL";
    default:
        return "INTEGER";
    }
}

QString describeFields(const QList<FieldDef> &fields)
{
    QStringList parts;
    for (const FieldDef &f : fields)
        parts << (f.type == FieldType::String
                      ? QStringLiteral("%1 %2(%3)").arg(f.name, typeName(f.type)).arg(f.size)
                      : QStringLiteral("%1 %2").arg(f.name, typeName(f.type)));
    return parts.join(QStringLiteral(", "));
}

// A URI for the file that SQLite opens without locking, journaling or writing anything.
QByteArray immutableUri(const QString &absolutePath)
{
    QByteArray uri = "file:";
    const QByteArray path = absolutePath.toUtf8();
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || u < 0x20)
            uri += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            uri += c;
    }
    return uri + "?immutable=1";
}

QByteArray createRecordsSql(const QList<FieldDef> &fields)
{
    QByteArray create = "CREATE TABLE records(row_order INTEGER PRIMARY KEY";
    for (const FieldDef &f : fields)
        create += ", " + quoteName(f.name) + ' ' + columnType(f.type);
    return create + ')';
}

// The first difference between the stored field list and the expected one, in words.
QString firstFieldDifference(const QList<FieldDef> &stored, const QList<FieldDef> &fields)
{
    for (int i = 0; i < std::min(stored.size(), fields.size()); ++i) {
        const FieldDef &s = stored.at(i);
        const FieldDef &f = fields.at(i);
        if (s.name != f.name)
            return QStringLiteral("field %1 is \"%2\" where \"%3\" is expected")
                .arg(i + 1)
                .arg(s.name, f.name);
        if (s.type != f.type)
            return QStringLiteral("the field \"%1\" is of type %2 where %3 is expected")
                .arg(f.name, typeName(s.type), typeName(f.type));
        if (f.type == FieldType::String && s.size != f.size)
            return QStringLiteral("the field \"%1\" holds %2 characters where %3 are expected")
                .arg(f.name)
                .arg(s.size)
                .arg(f.size);
    }
    if (stored.size() < fields.size())
        return QStringLiteral("the field \"%1\" is missing").arg(fields.at(stored.size()).name);
    return QStringLiteral("the field \"%1\" is not expected").arg(stored.at(fields.size()).name);
}

int stopRunaway(void *calls)
{
    return ++*static_cast<int *>(calls) > kMaxProgressCalls ? 1 : 0;
}

// SQLite's documented defences for a database file that may have been made to do harm.
void defend(sqlite3 *db, int *progressCalls)
{
    const struct
    {
        int option;
        int value;
    } configs[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_FKEY, 0},    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto &c : configs) {
        int now = -1;
        if (sqlite3_db_config(db, c.option, c.value, &now) != SQLITE_OK || now != c.value)
            fail(QStringLiteral("the database's defences cannot be set"));
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1'000'000);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100'000);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 10);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 3);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 25'000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 10);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    sqlite3_progress_handler(db, 1000, stopRunaway, progressCalls);
    char *error = nullptr;
    if (sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0", nullptr, nullptr,
                     &error) != SQLITE_OK) {
        const QString why = error ? QString::fromUtf8(error) : sqliteMessage(db);
        sqlite3_free(error);
        fail(why);
    }
}

// The schema holds our three tables exactly as we create them, and nothing else: no view, trigger
// or index of the file is ever run.
void checkSchema(sqlite3 *db, const QList<FieldDef> &fields)
{
    const QByteArray expected[][2] = {
        {"corvano_table", kCreateMeta},
        {"corvano_fields", kCreateFields},
        {"records", createRecordsSql(fields)},
    };
    // Enough rows to tell our file with something added from a file that is not ours at all.
    Stmt st(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid LIMIT 100");
    int found = 0;
    bool oursByName = false;
    std::optional<QByteArray> unexpected;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const auto text = [&](int col) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st.get(), col));
            return p ? QByteArray(p, sqlite3_column_bytes(st.get(), col)) : QByteArray();
        };
        const QByteArray name = text(1);
        bool known = false;
        for (const auto &e : expected) {
            known |= text(0) == "table" && name == e[0] && text(2) == e[0] && text(3) == e[1];
            oursByName |= name == e[0];
        }
        if (known)
            ++found;
        else if (!unexpected)
            unexpected = name.left(100);
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("its schema cannot be read (%1)").arg(sqliteMessage(db)));
    if (!oursByName)
        fail(QStringLiteral("it is a SQLite database but not a Corvano Pro table file"));
    if (unexpected)
        fail(QStringLiteral("it holds the unexpected schema object \"%1\"")
                 .arg(QString::fromUtf8(*unexpected)));
    if (found != 3)
        fail(QStringLiteral("its schema lacks tables this program writes"));
}

QVariant readValue(sqlite3_stmt *st, int col, const FieldDef &def)
{
    const int t = sqlite3_column_type(st, col);
    if (t == SQLITE_NULL)
        return {};
    auto wrongType = [&]() {
        fail(QStringLiteral("a value of the field \"%1\" has the wrong type").arg(def.name));
    };
    switch (def.type) {
    case FieldType::String: {
        if (t != SQLITE_TEXT)
            wrongType();
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
        const QString s = QString::fromUtf8(text, sqlite3_column_bytes(st, col));
        if (def.size > 0 && s.size() > def.size && s.toUcs4().size() > def.size)
            fail(QStringLiteral("a value of the field \"%1\" is longer than %2 characters")
                     .arg(def.name)
                     .arg(def.size));
        return s;
    }
    case FieldType::Float:
        if (t != SQLITE_FLOAT && t != SQLITE_INTEGER)
            wrongType();
        return QVariant(sqlite3_column_double(st, col));
    default:
        break;
    }
    if (t != SQLITE_INTEGER)
        wrongType();
    const qint64 n = sqlite3_column_int64(st, col);
    switch (def.type) {
    case FieldType::AutoInc:
    case FieldType::Int32:
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            wrongType();
        return QVariant(int(n));
    case FieldType::Int16:
        if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
            wrongType();
        return QVariant(int(n));
    case FieldType::Int64:
        return QVariant(qlonglong(n));
    case FieldType::Boolean:
        if (n != 0 && n != 1)
            wrongType();
        return QVariant(n == 1);
    case FieldType::DateTime:
        return QVariant(QDateTime::fromMSecsSinceEpoch(n));
    default:
        wrongType();
    }
    return {};
}

// The one row of the marker table: the record number counter into contents, the record count
// returned once it is within the bounds for this field list.
qint64 readMarker(sqlite3 *db, const QList<FieldDef> &fields, FileContents &contents)
{
    const QString notOurs =
        QStringLiteral("it is a SQLite database but not a Corvano Pro table file");
    Stmt meta(db, "SELECT format, version, autoinc, record_count FROM corvano_table");
    if (sqlite3_step(meta.get()) != SQLITE_ROW)
        fail(notOurs);
    const char *marker = reinterpret_cast<const char *>(sqlite3_column_text(meta.get(), 0));
    if (!marker || std::strcmp(marker, kFormatMarker) != 0)
        fail(notOurs);
    const qint64 version = sqlite3_column_int64(meta.get(), 1);
    if (version > kFormatVersion)
        fail(QStringLiteral("it was written in table format version %1, newer than version %2 that "
                            "this program reads")
                 .arg(version)
                 .arg(kFormatVersion));
    if (version < 1)
        fail(QStringLiteral("its table format version %1 is not valid").arg(version));
    const qint64 autoInc = sqlite3_column_int64(meta.get(), 2);
    if (autoInc < 0 || autoInc > std::numeric_limits<qint32>::max())
        fail(QStringLiteral("its record number counter is not valid"));
    contents.autoInc = qint32(autoInc);
    const qint64 recordCount = sqlite3_column_int64(meta.get(), 3);
    const qint64 maxRecords = kMaxValues / std::max<qint64>(1, fields.size());
    if (recordCount < 0 || recordCount > maxRecords)
        fail(QStringLiteral("its record count %1 is not valid (a table of this kind holds at most "
                            "%2 records)")
                 .arg(recordCount)
                 .arg(maxRecords));
    if (sqlite3_step(meta.get()) != SQLITE_DONE)
        fail(QStringLiteral("its marker table holds more than one row"));
    return recordCount;
}

// Counts the records without reading them, so that a file holding more than its marker says is
// refused before any of them is in memory.
void checkRecordCount(sqlite3 *db, qint64 recordCount)
{
    Stmt count(db, "SELECT count(*) FROM records");
    if (sqlite3_step(count.get()) != SQLITE_ROW)
        fail(QStringLiteral("its records cannot be counted (%1)").arg(sqliteMessage(db)));
    const qint64 held = sqlite3_column_int64(count.get(), 0);
    if (held != recordCount)
        fail(QStringLiteral("it holds %1 records where its marker says %2")
                 .arg(held)
                 .arg(recordCount));
}

void quickCheck(sqlite3 *db)
{
    Stmt check(db, "PRAGMA quick_check");
    if (sqlite3_step(check.get()) != SQLITE_ROW)
        fail(QStringLiteral("the database is damaged (%1)").arg(sqliteMessage(db)));
    const QString result =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)));
    if (result != QLatin1String("ok"))
        fail(QStringLiteral("the database is damaged (%1)").arg(result));
}

// The stored field definitions equal the table's; reading stops one past the expected number.
void checkFields(sqlite3 *db, const QList<FieldDef> &fields)
{
    QList<FieldDef> stored;
    Stmt st(db, "SELECT name, type, size FROM corvano_fields ORDER BY position");
    int rc = SQLITE_DONE;
    while (stored.size() <= fields.size() && (rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        FieldDef def;
        def.name =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        const QString type =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
        def.type = FieldType::String;
        bool known = false;
        for (FieldType candidate :
             {FieldType::AutoInc, FieldType::String, FieldType::Int16, FieldType::Int32,
              FieldType::Int64, FieldType::Float, FieldType::Boolean, FieldType::DateTime}) {
            if (typeName(candidate) == type) {
                def.type = candidate;
                known = true;
            }
        }
        if (!known)
            fail(
                QStringLiteral("the field \"%1\" has the unknown type \"%2\"").arg(def.name, type));
        def.size = int(sqlite3_column_int64(st.get(), 2));
        stored.append(def);
    }
    if (stored.size() <= fields.size() && rc != SQLITE_DONE)
        fail(sqliteMessage(db));
    bool same = stored.size() == fields.size();
    for (int i = 0; same && i < fields.size(); ++i) {
        same = stored.at(i).name == fields.at(i).name && stored.at(i).type == fields.at(i).type &&
               (fields.at(i).type != FieldType::String || stored.at(i).size == fields.at(i).size);
    }
    if (!same)
        fail(QStringLiteral("its fields (%1) differ from the fields this table has (%2): %3")
                 .arg(describeFields(stored), describeFields(fields),
                      firstFieldDifference(stored, fields)));
}

// Reads the records, already counted; never more than the marker's count.
void readRecords(sqlite3 *db, const QList<FieldDef> &fields, qint64 recordCount,
                 FileContents &contents)
{
    QByteArray sql = "SELECT row_order";
    for (const FieldDef &f : fields)
        sql += ", " + quoteName(f.name);
    sql += " FROM records ORDER BY row_order";
    Stmt st(db, sql);
    contents.records.reserve(size_t(recordCount));
    int rc;
    quint64 seq = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (qint64(seq) == recordCount)
            fail(
                QStringLiteral("it holds more records than its marker says (%1)").arg(recordCount));
        auto rec = std::make_unique<Record>();
        rec->seq = ++seq;
        rec->values.resize(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            rec->values[i] = readValue(st.get(), i + 1, fields.at(i));
            if (fields.at(i).type == FieldType::AutoInc && rec->values[i].isValid())
                contents.autoInc = std::max(contents.autoInc, qint32(rec->values[i].toInt()));
        }
        contents.records.push_back(std::move(rec));
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("the records cannot be read (%1)").arg(sqliteMessage(db)));
    if (qint64(contents.records.size()) != recordCount)
        fail(QStringLiteral("it holds %1 records where its marker says %2")
                 .arg(contents.records.size())
                 .arg(recordCount));
}

// In this order: nothing of the file is run before its schema is known to be ours, nothing walks
// the records before the file is known to be whole, and no record is read before they are
// counted.
FileContents readContents(const QString &path, const QList<FieldDef> &fields, bool fromElsewhere)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("the file does not exist"));
    if (!info.isFile() || (fromElsewhere && info.isSymLink()))
        fail(QStringLiteral("it is not a file"));
    if (info.size() > kMaxFileBytes)
        fail(QStringLiteral("it is larger than %1 bytes").arg(kMaxFileBytes));
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            fail(f.errorString());
        const QByteArray header = f.read(16);
        if (header != QByteArray("SQLite format 3\0", 16))
            fail(QStringLiteral("it is not a Corvano Pro table file (not a SQLite database)"));
    }

    Db db;
    const QByteArray uri = immutableUri(info.absoluteFilePath());
    // The connection never leaves this function's thread: no per-call locking.
    if (sqlite3_open_v2(uri.constData(), &db.m_db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        fail(sqliteMessage(db.m_db));
    int progressCalls = 0;
    try {
        defend(db.m_db, &progressCalls);
        checkSchema(db.m_db, fields);
        FileContents contents;
        const qint64 recordCount = readMarker(db.m_db, fields, contents);
        // Before anything walks the records: it refuses pages reached twice, on which a count
        // or a read could go round for ever.
        quickCheck(db.m_db);
        checkRecordCount(db.m_db, recordCount);
        checkFields(db.m_db, fields);
        readRecords(db.m_db, fields, recordCount, contents);
        return contents;
    } catch (const ReadFailure &) {
        if (progressCalls > kMaxProgressCalls)
            fail(QStringLiteral("reading it was stopped, as it takes far more work than any table "
                                "of this program"));
        throw;
    }
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = error ? QString::fromUtf8(error) : sqliteMessage(db);
        sqlite3_free(error);
        fail(why);
    }
}

void step(sqlite3 *db, sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        fail(sqliteMessage(db));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

void bindValue(sqlite3_stmt *st, int col, const FieldDef &def, const QVariant &v)
{
    if (!v.isValid()) {
        sqlite3_bind_null(st, col);
        return;
    }
    switch (def.type) {
    case FieldType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_bind_text64(st, col, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case FieldType::Float:
        sqlite3_bind_double(st, col, v.toDouble());
        break;
    case FieldType::Boolean:
        sqlite3_bind_int(st, col, v.toBool() ? 1 : 0);
        break;
    case FieldType::DateTime:
        sqlite3_bind_int64(st, col, v.toDateTime().toMSecsSinceEpoch());
        break;
    default:
        sqlite3_bind_int64(st, col, v.toLongLong());
        break;
    }
}

void writeContents(const QByteArray &tmpPath, const QList<FieldDef> &fields,
                   const std::vector<std::unique_ptr<Record>> &records, qint32 autoInc)
{
    Db db;
    if (sqlite3_open_v2(tmpPath.constData(), &db.m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        fail(sqliteMessage(db.m_db));
    exec(db.m_db,
         "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; BEGIN");
    exec(db.m_db, kCreateMeta);
    exec(db.m_db, kCreateFields);
    {
        Stmt meta(db.m_db, "INSERT INTO corvano_table VALUES(?, ?, ?, ?)");
        sqlite3_bind_text(meta.get(), 1, kFormatMarker, -1, SQLITE_STATIC);
        sqlite3_bind_int(meta.get(), 2, kFormatVersion);
        sqlite3_bind_int64(meta.get(), 3, autoInc);
        sqlite3_bind_int64(meta.get(), 4, qint64(records.size()));
        step(db.m_db, meta.get());
    }
    {
        Stmt def(db.m_db, "INSERT INTO corvano_fields VALUES(?, ?, ?, ?)");
        for (int i = 0; i < fields.size(); ++i) {
            const QByteArray name = fields.at(i).name.toUtf8();
            const QByteArray type = typeName(fields.at(i).type).toUtf8();
            sqlite3_bind_int(def.get(), 1, i);
            sqlite3_bind_text(def.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(def.get(), 3, type.constData(), int(type.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(def.get(), 4,
                             fields.at(i).type == FieldType::String ? fields.at(i).size : 0);
            step(db.m_db, def.get());
        }
    }
    QByteArray insert = "INSERT INTO records VALUES(?";
    for (int i = 0; i < fields.size(); ++i)
        insert += ", ?";
    insert += ')';
    exec(db.m_db, createRecordsSql(fields).constData());
    {
        Stmt ins(db.m_db, insert);
        qint64 order = 0;
        for (const auto &rec : records) {
            sqlite3_bind_int64(ins.get(), 1, ++order);
            for (int i = 0; i < fields.size(); ++i)
                bindValue(ins.get(), i + 2, fields.at(i), rec->values[i]);
            step(db.m_db, ins.get());
        }
    }
    exec(db.m_db, "COMMIT");
    const int rc = sqlite3_close(db.m_db);
    if (rc != SQLITE_OK)
        fail(sqliteMessage(db.m_db));
    db.m_db = nullptr;
}

void syncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        fail(QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

FileContents readTableFile(const QString &fileName, const QList<FieldDef> &fields,
                           bool fromElsewhere)
{
    try {
        return readContents(fileName, fields, fromElsewhere);
    } catch (const ReadFailure &f) {
        throw TableError(
            QStringLiteral("Cannot read the table file \"%1\": %2.").arg(fileName, f.why));
    }
}

void writeTableFile(const QString &fileName, const QList<FieldDef> &fields,
                    const std::vector<std::unique_ptr<Record>> &records, qint32 autoInc)
{
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray tmp = QFile::encodeName(unfinishedSaveTemplate(fileName));
    bool created = false;
    try {
        const int fd = ::mkstemp(tmp.data());
        if (fd < 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        created = true;
        struct stat st;
        const mode_t mode =
            ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0600);
        ::fchmod(fd, mode);
        ::close(fd);

        writeContents(tmp, fields, records, autoInc);
        syncPath(tmp, O_RDWR);
        if (::rename(tmp.constData(), target.constData()) != 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        created = false;
        try {
            syncPath(folder, O_RDONLY | O_DIRECTORY); // makes the rename itself durable
        } catch (const ReadFailure &) {
            // The new file is in place; a folder that cannot be synced is no reason to report a
            // failure.
        }
    } catch (const ReadFailure &f) {
        if (created)
            ::unlink(tmp.constData());
        throw TableError(
            QStringLiteral("Cannot write the table file \"%1\": %2.").arg(fileName, f.why));
    }
}

} // namespace tablestore

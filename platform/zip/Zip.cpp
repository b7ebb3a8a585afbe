// SPDX-License-Identifier: GPL-3.0-or-later
// Writing: every source is deflated on the thread pool first, all cores at once; its compressed
// form is kept (in memory up to a budget, else in a scratch file beside the archive) when it is
// smaller than the source, and libzip then copies it into the archive as it is, without
// compressing it again. A source that deflate does not shrink is stored, copied from its file.
// Reading: libzip with its consistency check, the caller bounding what an entry may yield.
#include "platform/zip/Zip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Sources are read a chunk at a time, and a read shorter than this marks the last one. A file
// whose size is an exact multiple of it ends with an empty read, which still finishes the stream.
constexpr qint64 kChunk = 1 << 20;
// Compressed entries kept in memory between the two steps, in all; the rest goes to scratch files.
constexpr qint64 kMemoryBudget = 64 << 20;
// Cap on what one entry may hold in memory, so that a single large source cannot use the whole
// budget. Past it, the entry goes to its scratch file.
constexpr qint64 kMemoryPerEntry = 8 << 20;
// Once the compressed output runs more than this many bytes ahead of the input read so far,
// deflating is judged not to pay and keeping stops.
constexpr quint64 kGiveUpMargin = 64 << 10;

// Text for an error reported before any archive handle exists, such as a failed zip_open.
QString libzipMessage(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Text of the last error recorded on the archive handle.
QString archiveMessage(zip_t *za)
{
    return QString::fromUtf8(zip_strerror(za));
}

// One source after deflating it.
struct Deflated
{
    // Empty on success; writeZipArchive throws for the first source, in source order, whose error
    // is set.
    QString error;
    // Set only when the stream finished, everything was kept and the compressed size is below the
    // source size. It chooses between the function source and the plain file source.
    bool shrinks = false;
    quint64 size = 0;
    quint64 compressedSize = 0;
    quint32 crc = 0;
    // Taken from the source file's modification time and handed to libzip in the stat.
    time_t mtime = 0;
    QByteArray memory; // the compressed bytes, or
    QString scratch;   // the file holding them
    // Reading position while libzip copies the entry.
    qint64 offset = 0;
    // Open only between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE, and only for a scratch-file entry;
    // in-memory entries are read through offset instead.
    std::unique_ptr<QFile> reading;
    // Initialised in writeZipArchive before any libzip call and finalised there by its scope
    // guard.
    zip_error_t zipError;
};

// Shared by all worker threads without a lock. take fails at once, without waiting, when less than
// n is left, and the caller then spills to disk.
class MemoryBudget
{
public:
    bool take(qint64 n)
    {
        // compare_exchange_weak reloads left when it fails, so the loop checks again. With 3 MiB
        // left and two threads each taking 2 MiB, one succeeds and leaves 1 MiB; the other then
        // sees 1 MiB and gives up.
        qint64 left = m_left.load();
        while (left >= n)
            if (m_left.compare_exchange_weak(left, left - n))
                return true;
        return false;
    }
    // Returns bytes when an entry spills or turns out not to shrink.
    void give(qint64 n) { m_left += n; }

private:
    std::atomic<qint64> m_left{kMemoryBudget};
};

// Deflates the file as libzip would (raw deflate, level 6), keeping the result when it shrinks.
void deflateSource(const QString &path, const QString &scratch, MemoryBudget &budget, Deflated &out,
                   const std::function<void(qint64)> &advanced)
{
    // Each call writes only its own Deflated, so the threads share nothing but the budget and the
    // progress counter.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return;
    }
    out.mtime = time_t(QFileInfo(file).lastModified().toSecsSinceEpoch());
    // A negative window-bits value gives raw deflate with no zlib header or trailer, which is the
    // form a zip entry holds.
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        out.error = QStringLiteral("deflate cannot start");
        return;
    }
    std::vector<unsigned char> in(kChunk);
    // The do/while loop below drains deflate until it leaves spare room, so this size only limits
    // how many passes one input chunk needs.
    std::vector<unsigned char> buffer(kChunk + 1024);
    qint64 inMemory = 0; // budget taken for out.memory
    std::unique_ptr<QFile> spill;
    // Appends output to memory while no scratch file exists, the per-entry cap holds and the
    // budget allows. At the first refusal it creates the scratch file, moves what was in memory
    // into it, returns that budget, and writes everything after that to the file. It returns false
    // with out.error set on a write failure, which ends the read loop.
    const auto keep = [&](const unsigned char *data, qint64 n) {
        if (!spill && inMemory + n <= kMemoryPerEntry && budget.take(n)) {
            inMemory += n;
            out.memory.append(reinterpret_cast<const char *>(data), n);
            return true;
        }
        if (!spill) {
            spill = std::make_unique<QFile>(scratch);
            // NewOnly fails if the file already exists; each source gets a name built from its
            // index inside a fresh scratch directory.
            if (!spill->open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                spill->write(out.memory) != out.memory.size()) {
                out.error = spill->errorString();
                return false;
            }
            out.scratch = scratch;
            out.memory = QByteArray();
            budget.give(inMemory);
            inMemory = 0;
        }
        if (spill->write(reinterpret_cast<const char *>(data), n) != n) {
            out.error = spill->errorString();
            return false;
        }
        return true;
    };
    // CRC of the uncompressed bytes, as the zip directory records it.
    uLong crc = crc32(0, nullptr, 0);
    int rc = Z_OK;
    // Once false it stays false: the output is still counted in compressedSize but no longer
    // stored.
    bool kept = true;
    bool fast = false;
    // Runs until the final short read has been fed with Z_FINISH, or until a read or keep failure
    // sets out.error.
    for (bool last = false; !last && out.error.isEmpty();) {
        const qint64 n = file.read(reinterpret_cast<char *>(in.data()), kChunk);
        if (n < 0) {
            out.error = file.errorString();
            break;
        }
        last = n < kChunk;
        out.size += quint64(n);
        crc = crc32(crc, in.data(), uInt(n));
        zs.next_in = in.data();
        zs.avail_in = uInt(n);
        // A full output buffer means deflate may have more to give for this input, so it is called
        // again.
        do {
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            const qint64 produced = qint64(buffer.size() - zs.avail_out);
            out.compressedSize += quint64(produced);
            // Data that deflate makes larger (photos, music) is soon seen not to shrink; from
            // then on nothing of it is kept and it will be stored.
            if (kept && out.compressedSize > out.size + kGiveUpMargin)
                kept = false;
            // Only the bytes produced by this call are passed on; buffer is reused on each pass.
            if (kept && produced > 0)
                kept = keep(buffer.data(), produced);
        } while (zs.avail_out == 0);
        // Photos and music are compressed already: when the first megabyte hardly shrinks,
        // searching for repeated strings in the rest is wasted work, and Huffman coding alone
        // gives nearly the same size several times faster.
        if (!last && !fast && out.compressedSize * 10 >= out.size * 9) {
            // Checked once, after the first chunk that is not the last. For example, 1024 KiB read
            // and 950 KiB produced gives 9500 >= 9216, so the stream switches to Huffman-only
            // coding.
            fast = true;
            // deflateParams may flush pending output into the buffer, so it is given an empty one,
            // and what it produces is counted and kept like any other output.
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            if (deflateParams(&zs, 6, Z_HUFFMAN_ONLY) != Z_OK) {
                out.error = QStringLiteral("deflate cannot change its strategy");
                break;
            }
            const qint64 produced = qint64(buffer.size() - zs.avail_out);
            out.compressedSize += quint64(produced);
            if (kept && produced > 0)
                kept = keep(buffer.data(), produced);
        }
        // Reports input bytes read, not compressed bytes, so progress adds up to the sum of the
        // source sizes.
        if (advanced)
            advanced(n);
    }
    deflateEnd(&zs);
    out.crc = quint32(crc);
    if (spill)
        spill->close();
    // Z_STREAM_END confirms the stream was completed with Z_FINISH, so the kept bytes form a whole
    // deflate stream.
    out.shrinks =
        out.error.isEmpty() && kept && rc == Z_STREAM_END && out.compressedSize < out.size;
    // A source that does not shrink gives back its memory and scratch file here; it is later
    // stored straight from its own file.
    if (!out.shrinks) {
        budget.give(inMemory);
        out.memory = QByteArray();
        if (!out.scratch.isEmpty())
            QFile::remove(out.scratch);
        out.scratch.clear();
    }
}

// A libzip source handing over a deflated entry as it is: the method in its stat says so.
zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    // libzip drives this function by command; state is the entry's Deflated, which must live until
    // zip_close returns.
    auto *d = static_cast<Deflated *>(state);
    switch (cmd) {
    // Rewinds the source, so libzip can open it more than once and read from the start each time.
    case ZIP_SOURCE_OPEN:
        d->offset = 0;
        if (!d->scratch.isEmpty()) {
            d->reading = std::make_unique<QFile>(d->scratch);
            if (!d->reading->open(QIODevice::ReadOnly)) {
                zip_error_set(&d->zipError, ZIP_ER_OPEN, 0);
                return -1;
            }
        }
        return 0;
    // Reads from the scratch file when one is open, otherwise copies from memory. A return of 0
    // tells libzip the data has ended.
    case ZIP_SOURCE_READ: {
        if (d->reading) {
            const qint64 n = d->reading->read(static_cast<char *>(data), qint64(len));
            if (n < 0)
                zip_error_set(&d->zipError, ZIP_ER_READ, 0);
            return n;
        }
        // With 3000 bytes in memory, offset 2048 and len 4096, this copies 952 bytes; the next
        // call copies 0.
        const qint64 n = std::min<qint64>(qint64(len), d->memory.size() - d->offset);
        std::memcpy(data, d->memory.constData() + d->offset, size_t(n));
        d->offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        d->reading.reset();
        return 0;
    // The compression method and sizes in the stat tell libzip the bytes are deflated already, so
    // it copies them as they are.
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = d->size;
        st->comp_size = d->compressedSize;
        st->crc = d->crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = d->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->zipError, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    // The -1 ends the list of commands the source claims to support.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    // Any other command fails, and its error code is kept for ZIP_SOURCE_ERROR.
    default:
        zip_error_set(&d->zipError, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Reports libzip's share of the work (writing the archive) as the second half of the total.
struct CloseProgress
{
    ZipProgress progress;
    qint64 total = 0;
};

// Maps libzip's fraction from 0 to 1 onto the second half of the range. With total 100 MB and
// fraction 0.5, it reports 150 MB of 200 MB.
void closeProgress(zip_t *, double fraction, void *state)
{
    auto *p = static_cast<CloseProgress *>(state);
    p->progress(p->total + qint64(fraction * double(p->total)), 2 * p->total);
}

} // namespace

void writeZipArchive(const QString &archivePath, const QList<ZipSource> &sources,
                     const ZipProgress &progress)
{
    // The first half of the progress range; deflating reports up to total, and writing reports the
    // rest up to 2 * total.
    qint64 total = 0;
    for (const ZipSource &s : sources)
        total += QFileInfo(s.filePath).size();

    const QFileInfo target(archivePath);
    // A hidden directory beside the archive holds the scratch files. QTemporaryDir removes it with
    // everything inside when the function exits, after zip_close has read them.
    QTemporaryDir scratch(target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() +
                                                        QStringLiteral(".parts-XXXXXX")));
    if (!scratch.isValid())
        throw ZipError(QStringLiteral("Cannot write the archive \"%1\": %2.")
                           .arg(archivePath, scratch.errorString()));
    // Summed across worker threads; += on the atomic returns the new sum, which each progress call
    // reports.
    std::atomic<qint64> done{0};
    MemoryBudget budget;
    // Sized once and never resized, so the addresses handed to libzip as source state stay valid.
    std::vector<Deflated> deflated(size_t(sources.size()));
    for (Deflated &d : deflated)
        zip_error_init(&d.zipError);
    // Finalises every zipError on every exit, whether the function returns or throws.
    const auto cleanUp = qScopeGuard([&] {
        for (Deflated &d : deflated)
            zip_error_fini(&d.zipError);
    });
    {
        // The scoped pool is destroyed, and its threads joined, before the results are read.
        QThreadPool pool;
        // Uses at least two threads even when idealThreadCount reports fewer.
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        std::vector<int> indexes(size_t(sources.size()));
        for (size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = int(i);
        QtConcurrent::blockingMap(&pool, indexes, [&](int i) {
            deflateSource(sources.at(i).filePath, scratch.filePath(QString::number(i)), budget,
                          deflated[size_t(i)], [&](qint64 n) {
                              const qint64 now = done += n;
                              if (progress)
                                  progress(now, 2 * total);
                          });
        });
    }
    // Errors are checked only after every source has been deflated, before the archive is created.
    for (int i = 0; i < sources.size(); ++i) {
        if (!deflated[size_t(i)].error.isEmpty())
            throw ZipError(
                QStringLiteral("Cannot read \"%1\" for the archive \"%2\": %3.")
                    .arg(sources.at(i).filePath, archivePath, deflated[size_t(i)].error));
    }

    int errorCode = 0;
    zip_t *za =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString why = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(
            QStringLiteral("Cannot create the archive \"%1\": %2.").arg(archivePath, why));
    }
    // Discards the archive and throws, so it never returns, and the code after a failed(...) call
    // does not run with a null source.
    const auto failed = [&](const QString &what) {
        const QString why = archiveMessage(za);
        zip_discard(za);
        throw ZipError(
            QStringLiteral("Cannot write the archive \"%1\": %2: %3.").arg(archivePath, what, why));
    };
    for (int i = 0; i < sources.size(); ++i) {
        const ZipSource &s = sources.at(i);
        Deflated &d = deflated[size_t(i)];
        // A shrinking source hands over its kept deflate stream; any other is copied whole from
        // its file (start 0, length -1).
        zip_source_t *src =
            d.shrinks ? zip_source_function(za, deflatedSource, &d)
                      : zip_source_file(za, QFile::encodeName(s.filePath).constData(), 0, -1);
        if (!src)
            failed(s.filePath);
        const zip_int64_t index =
            zip_file_add(za, s.entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add rejects stays owned by the caller, so it is freed here.
            zip_source_free(src);
            failed(s.entryName);
        }
        // Deflate for an already-deflated entry; store, level 0, for everything else.
        if (zip_set_file_compression(za, zip_uint64_t(index),
                                     d.shrinks ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     d.shrinks ? 6 : 0) != 0)
            failed(s.entryName);
    }
    // Must outlive zip_close, which calls closeProgress with its address.
    CloseProgress state{progress, total};
    if (progress)
        zip_register_progress_callback_with_state(za, 0.01, closeProgress, nullptr, &state);
    // Every entry is actually read and written here, so the Deflated records and scratch files are
    // needed until this call returns.
    if (zip_close(za) != 0)
        failed(QStringLiteral("while writing"));
}

// ---- reading --------------------------------------------------------------------------------

struct ZipReader::Private
{
    zip_t *za = nullptr;
    QString path;
};

ZipReader::ZipReader(const QString &archivePath) : d(std::make_unique<Private>())
{
    d->path = archivePath;
    int errorCode = 0;
    // ZIP_CHECKCONS makes libzip check the archive's structure on open; a failure throws with
    // libzip's message.
    d->za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS,
                     &errorCode);
    if (!d->za) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString why = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(QStringLiteral("Cannot open the archive \"%1\": %2.").arg(archivePath, why));
    }
}

ZipReader::~ZipReader()
{
    // Closes the read-only handle without writing anything.
    if (d->za)
        zip_discard(d->za);
}

qint64 ZipReader::count() const
{
    return zip_get_num_entries(d->za, 0);
}

ZipEntryInfo ZipReader::entry(qint64 index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(d->za, zip_uint64_t(index), ZIP_FL_ENC_GUESS, &st) != 0)
        throw ZipError(QStringLiteral("Cannot read entry %1 of the archive \"%2\": %3.")
                           .arg(index)
                           .arg(d->path, archiveMessage(d->za)));
    ZipEntryInfo info;
    // An entry whose stat lacks a name gets an empty one.
    info.name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString();
    info.size = st.size;
    info.compressedSize = st.comp_size;
    if (st.valid & ZIP_STAT_CRC)
        info.crc = st.crc;
    info.method = st.comp_method;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // When this call fails, madeBy and attributes keep whatever ZipEntryInfo starts them with.
    if (zip_file_get_external_attributes(d->za, zip_uint64_t(index), 0, &opsys, &attributes) == 0) {
        info.madeBy = opsys;
        info.attributes = attributes;
    }
    // A trailing slash marks a folder; for Unix-made entries the mode bits below can still change
    // the kind.
    if (info.name.endsWith(QLatin1Char('/')))
        info.kind = ZipEntryInfo::Kind::Folder;
    if (info.madeBy == ZIP_OPSYS_UNIX) {
        // The upper 16 bits hold the Unix mode. 0x41ED0000 gives 0x41ED (octal 040755), whose type
        // bits are S_IFDIR, so the entry is a Folder. Zero type bits leave the kind unchanged.
        switch ((info.attributes >> 16) & S_IFMT) {
        case 0:
        case S_IFREG:
            break;
        case S_IFDIR:
            info.kind = ZipEntryInfo::Kind::Folder;
            break;
        case S_IFLNK:
            info.kind = ZipEntryInfo::Kind::SymbolicLink;
            break;
        default:
            info.kind = ZipEntryInfo::Kind::Special;
            break;
        }
    } else if (info.attributes & 0x10) { // the MS-DOS directory attribute
        info.kind = ZipEntryInfo::Kind::Folder;
    }
    return info;
}

// Streams the entry to sink in 256 KiB chunks. It stops on a read error, once more than maxBytes
// have come, or when sink returns false, and throws for any of these or a size mismatch.
void ZipReader::read(qint64 index, quint64 maxBytes,
                     const std::function<bool(const char *, qint64)> &sink) const
{
    const ZipEntryInfo info = entry(index);
    zip_file_t *file = zip_fopen_index(d->za, zip_uint64_t(index), 0);
    if (!file)
        throw ZipError(QStringLiteral("Cannot read the entry \"%1\" of the archive \"%2\": %3.")
                           .arg(info.name, d->path, archiveMessage(d->za)));
    std::vector<char> buffer(size_t(256 * 1024));
    quint64 total = 0;
    QString problem;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            problem = QString::fromUtf8(zip_file_strerror(file));
            break;
        }
        if (n == 0)
            break;
        total += quint64(n);
        // Checked before sink is called, so with maxBytes 100 a chunk that brings the total to 300
        // is not delivered at all.
        if (total > maxBytes) {
            problem = QStringLiteral("it holds more data than allowed (%1 bytes)").arg(maxBytes);
            break;
        }
        if (!sink(buffer.data(), n)) {
            problem = QStringLiteral("it could not be stored");
            break;
        }
    }
    zip_fclose(file);
    // The size check runs only when the read ended without another problem.
    if (problem.isEmpty() && total != info.size)
        problem = QStringLiteral("it holds %1 bytes where the archive's directory says %2")
                      .arg(total)
                      .arg(info.size);
    if (!problem.isEmpty())
        throw ZipError(QStringLiteral("The entry \"%1\" of the archive \"%2\" is damaged: %3.")
                           .arg(info.name, d->path, problem));
}

// Returns nothing when the file cannot be opened or read, or when the bytes read differ from size,
// such as after the file has changed.
std::optional<quint32> fileCrc32(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::vector<char> buffer(size_t(1) << 20);
    uLong crc = crc32(0, nullptr, 0);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), uInt(n));
        total += n;
    }
    if (total != size)
        return std::nullopt;
    return quint32(crc);
}

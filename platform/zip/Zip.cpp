// SPDX-License-Identifier: GPL-3.0-or-later
// Writing: every source is first deflated in memory on the thread pool, only to learn whether
// deflate makes it smaller (photos and music rarely shrink); libzip then writes each entry with
// the method that won, stored entries by plain copying. Reading: libzip with its consistency
// check, the caller bounding what an entry may yield.
#include "platform/zip/Zip.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <atomic>
#include <vector>

namespace {

constexpr qint64 kChunk = 1 << 20;

QString libzipMessage(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

QString archiveMessage(zip_t *za)
{
    return QString::fromUtf8(zip_strerror(za));
}

struct Measured
{
    bool shrinks = false;
    QString error;
};

// Deflates the file as libzip would (raw deflate, level 6) and keeps only the compressed length.
Measured measure(const QString &path, const std::function<void(qint64)> &advanced)
{
    Measured result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        result.error = QStringLiteral("deflate cannot start");
        return result;
    }
    std::vector<unsigned char> in(kChunk);
    std::vector<unsigned char> out(kChunk + 1024);
    qint64 read = 0;
    quint64 compressed = 0;
    int rc = Z_OK;
    for (bool last = false; !last;) {
        const qint64 n = file.read(reinterpret_cast<char *>(in.data()), kChunk);
        if (n < 0) {
            result.error = file.errorString();
            deflateEnd(&zs);
            return result;
        }
        last = n < kChunk;
        read += n;
        zs.next_in = in.data();
        zs.avail_in = uInt(n);
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            compressed += out.size() - zs.avail_out;
        } while (zs.avail_out == 0);
        if (advanced)
            advanced(n);
    }
    deflateEnd(&zs);
    result.shrinks = rc == Z_STREAM_END && compressed < quint64(read);
    return result;
}

// Reports libzip's share of the work (writing the archive) as the second half of the total.
struct CloseProgress
{
    ZipProgress progress;
    qint64 total = 0;
};

void closeProgress(zip_t *, double fraction, void *state)
{
    auto *p = static_cast<CloseProgress *>(state);
    p->progress(p->total + qint64(fraction * double(p->total)), 2 * p->total);
}

} // namespace

void writeZipArchive(const QString &archivePath, const QList<ZipSource> &sources,
                     const ZipProgress &progress)
{
    qint64 total = 0;
    for (const ZipSource &s : sources)
        total += QFileInfo(s.filePath).size();

    std::atomic<qint64> done{0};
    std::vector<Measured> measured(size_t(sources.size()));
    {
        QThreadPool pool;
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        std::vector<int> indexes(size_t(sources.size()));
        for (size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = int(i);
        QtConcurrent::blockingMap(&pool, indexes, [&](int i) {
            measured[size_t(i)] = measure(sources.at(i).filePath, [&](qint64 n) {
                const qint64 now = done += n;
                if (progress)
                    progress(now, 2 * total);
            });
        });
    }
    for (int i = 0; i < sources.size(); ++i) {
        if (!measured[size_t(i)].error.isEmpty())
            throw ZipError(
                QStringLiteral("Cannot read \"%1\" for the archive \"%2\": %3.")
                    .arg(sources.at(i).filePath, archivePath, measured[size_t(i)].error));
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
    const auto failed = [&](const QString &what) {
        const QString why = archiveMessage(za);
        zip_discard(za);
        throw ZipError(
            QStringLiteral("Cannot write the archive \"%1\": %2: %3.").arg(archivePath, what, why));
    };
    for (int i = 0; i < sources.size(); ++i) {
        const ZipSource &s = sources.at(i);
        zip_source_t *src = zip_source_file(za, QFile::encodeName(s.filePath).constData(), 0, -1);
        if (!src)
            failed(s.filePath);
        const zip_int64_t index =
            zip_file_add(za, s.entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            failed(s.entryName);
        }
        const bool deflated = measured[size_t(i)].shrinks;
        if (zip_set_file_compression(za, zip_uint64_t(index),
                                     deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     deflated ? 6 : 0) != 0)
            failed(s.entryName);
    }
    CloseProgress state{progress, total};
    if (progress)
        zip_register_progress_callback_with_state(za, 0.01, closeProgress, nullptr, &state);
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
    info.name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString();
    info.size = st.size;
    info.compressedSize = st.comp_size;
    info.method = st.comp_method;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(d->za, zip_uint64_t(index), 0, &opsys, &attributes) == 0) {
        info.madeBy = opsys;
        info.attributes = attributes;
    }
    if (info.name.endsWith(QLatin1Char('/')))
        info.kind = ZipEntryInfo::Kind::Folder;
    if (info.madeBy == ZIP_OPSYS_UNIX) {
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
    if (problem.isEmpty() && total != info.size)
        problem = QStringLiteral("it holds %1 bytes where the archive's directory says %2")
                      .arg(total)
                      .arg(info.size);
    if (!problem.isEmpty())
        throw ZipError(QStringLiteral("The entry \"%1\" of the archive \"%2\" is damaged: %3.")
                           .arg(info.name, d->path, problem));
}

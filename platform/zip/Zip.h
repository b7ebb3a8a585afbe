// SPDX-License-Identifier: GPL-3.0-or-later
// The zip container through libzip: writing an archive from files, reading one entry by entry.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Raised by every failing zip operation; message() is the text the user sees.
class ZipError : public std::runtime_error
{
public:
    explicit ZipError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct ZipSource
{
    QString filePath;  // read from here
    QString entryName; // stored under this name
};

// Called with the bytes of the sources handled so far and their total, from any thread.
using ZipProgress = std::function<void(qint64 done, qint64 total)>;

// Writes a new archive at archivePath holding the sources in their order. Each entry is
// deflated, or stored when deflate does not make it smaller; entries are compressed on all
// cores. The archive is written beside its path and renamed over it only when complete, so an
// older archive stays whole until then. Throws ZipError naming the file that failed.
void writeZipArchive(const QString &archivePath, const QList<ZipSource> &sources,
                     const ZipProgress &progress = {});

struct ZipEntryInfo
{
    enum class Kind
    {
        File,
        Folder,
        SymbolicLink,
        Special // device, pipe or socket
    };
    QString name;           // as stored, UTF-8 or code page 437 decoded
    Kind kind = Kind::File; // from the external attributes and the name
    quint64 size = 0;
    quint64 compressedSize = 0;
    std::optional<quint32> crc; // CRC-32 of the bytes, as the directory states it
    quint16 method = 0;         // 0 stored, 8 deflated
    bool encrypted = false;
    quint8 madeBy = 0;      // the system that wrote the external attributes
    quint32 attributes = 0; // external attributes; for Unix the mode in the upper 16 bits
};

// An archive opened for reading; its directory is checked against the local headers.
class ZipReader
{
public:
    explicit ZipReader(const QString &archivePath); // throws ZipError
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    qint64 count() const;
    ZipEntryInfo entry(qint64 index) const;
    // Hands the entry's uncompressed bytes to sink in chunks. Throws ZipError when the data is
    // damaged (its checksum or length disagrees with the directory), when it would yield more
    // than maxBytes, or when sink returns false (the reason is the caller's).
    void read(qint64 index, quint64 maxBytes,
              const std::function<bool(const char *data, qint64 size)> &sink) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The CRC-32 of a file's bytes, as a zip directory states it for an entry; nothing when the file
// cannot be read or does not hold exactly size bytes.
std::optional<quint32> fileCrc32(const QString &path, qint64 size);

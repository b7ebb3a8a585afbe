// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/AttachmentStore.h"

#include "platform/services/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A name must fit both limits at once: 200 UTF-16 units and 240 UTF-8 bytes.
constexpr int kMaxChars = 200;
constexpr int kMaxBytes = 240; // below the file systems' 255-byte name limit
// An ending longer than 16 characters after its dot is not kept as an extension. At most 10000
// numbered names are tried by save.
constexpr int kMaxExtensionChars = 16;
constexpr int kMaxCandidates = 10000;

QString tr(const char *text)
{
    return QCoreApplication::translate("AttachmentStore", text);
}

bool fits(const QString &name)
{
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two. For example, 100 CJK characters are 100 units but 300 bytes, so they fail the byte
    // limit.
    return name.size() <= kMaxChars && name.toUtf8().size() <= kMaxBytes;
}

// Cuts base until base + tail fits, never inside a surrogate pair.
QString fitted(QString base, const QString &tail)
{
    // When the character now last is a high surrogate, its low half has just been cut, so it goes
    // too. If base empties, the tail is returned whether or not it fits on its own.
    while (!base.isEmpty() && !fits(base + tail)) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

void splitExtension(const QString &name, QString *base, QString *extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot (dot 0) is never an extension, and the +1 counts the dot itself. For example,
    // "a.tar.gz" splits into "a.tar" and ".gz", while "notes" has no extension.
    if (dot > 0 && name.size() - dot <= kMaxExtensionChars + 1) {
        *base = name.left(dot);
        *extension = name.mid(dot);
    } else {
        *base = name;
        extension->clear();
    }
}

bool sameBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Sizes are compared first, so a file of another length is never read. A file that cannot be
    // opened counts as different.
    if (file.size() != data.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == data;
}

} // namespace

// The limit is read once, from the settings in the current directory, falling back to the
// settings' default. setMaxBytes can change it later.
AttachmentStore::AttachmentStore(const QString &folder)
    : m_folder(folder),
      m_maxBytes(AppSettings(QDir::currentPath())
                     .number(QStringLiteral("Mail/MaxAttachmentBytes"),
                             AppSettings::defaultValue(QStringLiteral("Mail/MaxAttachmentBytes"))
                                 .toLongLong()))
{
}

QString AttachmentStore::safeName(const QString &name)
{
    // Either separator counts: a name written on another system may use the other one.
    QString bare = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    QString clean;
    clean.reserve(bare.size());
    for (const QChar c : bare) {
        const QChar::Category category = c.category();
        // This drops control characters, format characters (bidirectional marks among them), and
        // line and paragraph separators.
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            continue;
        clean.append(c);
    }
    // No hidden files, no "." or "..", no names of blanks.
    while (!clean.isEmpty() && (clean.front() == u'.' || clean.front().isSpace()))
        clean.remove(0, 1);
    while (!clean.isEmpty() && (clean.back() == u'.' || clean.back().isSpace()))
        clean.chop(1);
    if (clean.isEmpty())
        return QStringLiteral("attachment");
    if (fits(clean))
        return clean;
    QString base;
    QString extension;
    splitExtension(clean, &base, &extension);
    const QString result = fitted(base, extension);
    // When the base has been cut away entirely, the result would be only the extension. In that
    // case the whole cleaned name is cut from its end instead, losing the extension.
    return result.size() > extension.size() ? result : fitted(clean, QString());
}

QString AttachmentStore::save(const MailAttachment &attachment, QString *error) const
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    // The size is checked before any folder is made or any byte is written.
    if (attachment.data.size() > m_maxBytes)
        return fail(tr("The attachment \"%1\" has %2 bytes, more than the %3 bytes allowed.")
                        .arg(safeName(attachment.fileName))
                        .arg(attachment.data.size())
                        .arg(m_maxBytes));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        return fail(tr("The folder \"%1\" cannot be made.").arg(m_folder));
    const QDir folder(m_folder);
    const QString safe = safeName(attachment.fileName);
    QString base;
    QString extension;
    splitExtension(safe, &base, &extension);
    // Candidate 1 is the safe name itself. From 2 on, " (k)" goes before the extension, with the
    // base cut so the whole still fits. For example, "photo.jpg" held by other bytes leads to
    // "photo (2).jpg".
    for (int k = 1; k <= kMaxCandidates; ++k) {
        const QString candidate =
            k == 1 ? safe : fitted(base, QStringLiteral(" (%1)").arg(k) + extension);
        const QString path = folder.filePath(candidate);
        const QFileInfo info(path);
        // A symbolic link, or anything that exists but is not a plain file, is never written
        // through or reused; the next number is tried.
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            continue;
        if (info.exists()) {
            // The same bytes reuse the existing path, so saving the same part twice writes one
            // file.
            if (sameBytes(path, attachment.data))
                return path;
            continue;
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves nothing at path.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(attachment.data) != attachment.data.size() || !file.commit())
            return fail(
                tr("The attachment cannot be written to \"%1\": %2").arg(path, file.errorString()));
        return path;
    }
    // This point is reached only when all 10000 candidates were taken or unusable.
    return fail(
        tr("No free name is left for the attachment \"%1\" in \"%2\".").arg(safe, m_folder));
}

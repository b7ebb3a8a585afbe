// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/OutgoingAttachment.h"

#include "platform/services/AppSettings.h"
#include "platform/services/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace OutgoingAttachment {

namespace {

// The number of Mail-n names keepPackage tries before it gives up.
constexpr int kMaxFolders = 100000;

QString tr(const char *text)
{
    // The messages below are translated under the "OutgoingAttachment" context.
    return QCoreApplication::translate("OutgoingAttachment", text);
}

QString tooLarge(const QString &path, qint64 size, qint64 maxBytes)
{
    return tr("%1 was not attached: it has %2 bytes, more than the %3 bytes a mail attachment "
              "may have.")
        .arg(QDir::toNativeSeparators(path))
        .arg(size)
        .arg(maxBytes);
}

} // namespace

qint64 maxBytes(const QString &rootPath)
{
    const QString key = QStringLiteral("Mail/MaxAttachmentBytes");
    const qint64 fallback = AppSettings::defaultValue(key).toLongLong();
    const qint64 value = AppSettings(rootPath).number(key, fallback);
    // A zero or negative setting counts as unset, so the default from AppSettings is used instead.
    return value > 0 ? value : fallback;
}

AttachResult checkFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    // Only an existing file can be refused here; a missing path, or one that is no file, passes
    // unchanged.
    if (info.isFile() && info.size() > maxBytes)
        return {QString(), tooLarge(path, info.size(), maxBytes)};
    return {path, QString()};
}

AttachResult keepPackage(const QString &packagePath, const QString &folder, qint64 maxBytes)
{
    const QFileInfo package(packagePath);
    if (!package.isFile())
        return {
            QString(),
            tr("%1 was not attached: it is not there.").arg(QDir::toNativeSeparators(packagePath))};
    if (package.size() > maxBytes)
        return {QString(), tooLarge(packagePath, package.size(), maxBytes)};
    // Creates folder along with any missing parents; if that fails, the package is refused.
    if (!QDir().mkpath(folder))
        return {QString(),
                tr("%1 was not attached: the folder %2 cannot be made.")
                    .arg(QDir::toNativeSeparators(packagePath), QDir::toNativeSeparators(folder))};
    const QDir parent(folder);
    // Tries Mail-1, Mail-2 and on in order. When mkdir fails on a taken name, the next number is
    // tried; when it fails for any other reason, the search stops and the "no folder" error is
    // returned.
    for (int n = 1; n <= kMaxFolders; ++n) {
        const QString name = QStringLiteral("Mail-%1").arg(n);
        // Making the folder is what claims it: a folder that is already there is someone
        // else's message.
        if (!parent.mkdir(name)) {
            if (FileNames::isTaken(parent.filePath(name)))
                continue;
            break;
        }
        const QDir own(parent.filePath(name));
        const QString copy = own.filePath(package.fileName());
        QFile source(packagePath);
        if (!source.copy(copy)) {
            // A failed copy removes the new folder, so its number is free again.
            QDir(own).removeRecursively();
            return {QString(), tr("%1 was not attached: it could not be copied to %2: %3")
                                   .arg(QDir::toNativeSeparators(packagePath),
                                        QDir::toNativeSeparators(copy), source.errorString())};
        }
        return {copy, QString()};
    }
    return {QString(),
            tr("%1 was not attached: no folder for its copy can be made in %2.")
                .arg(QDir::toNativeSeparators(packagePath), QDir::toNativeSeparators(folder))};
}

} // namespace OutgoingAttachment

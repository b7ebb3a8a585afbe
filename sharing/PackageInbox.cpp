// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/PackageInbox.h"

#include "platform/services/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

// Marks where the show name ends in a package description; showNameOf() keeps only the text before
// its first occurrence.
const QString kSeparator = QStringLiteral("^|^");
// Base name that keep() hands to FileNames::freePath when it sets a package aside.
const QString kStoredName = QStringLiteral("Transfer.zip");

// Swaps the last four characters, the ".zip" of "package-<id>.zip", for ".ini", so
// "/in/package-ab12.zip" has its note at "/in/package-ab12.ini".
QString notePath(const QString &packagePath)
{
    return packagePath.chopped(4) + QStringLiteral(".ini");
}

} // namespace

PackageInbox::PackageInbox(QObject *parent) : QObject(parent)
{
    // Registered so a ReceivedPackage can travel in the offered() signal over queued connections.
    qRegisterMetaType<ReceivedPackage>();
}

QString PackageInbox::showNameOf(const QString &description)
{
    // Skips four characters, the length of the "File" prefix that marks a package; "FileMy
    // Show^|^rest" gives "My Show", and a text without the separator gives everything after the
    // prefix.
    const QString rest = description.mid(4);
    const qsizetype separator = rest.indexOf(kSeparator);
    return separator < 0 ? rest : rest.left(separator);
}

QString PackageInbox::open(const QString &folder)
{
    // Reopening forgets what was queued for the previous folder without touching its files.
    m_folder = folder;
    m_queue.clear();
    m_offered = false;
    if (!QDir().mkpath(folder))
        return tr("The folder \"%1\" for received slide shows cannot be made.").arg(folder);
    // The result is not checked, so open() goes on even if the owner-only permissions cannot be
    // set.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir dir(folder);
    m_swept = 0;
    // A .part file counts towards sweptStreams() only if its removal succeeds.
    for (const QString &part : dir.entryList({QStringLiteral("*.part")}, QDir::Files))
        m_swept += QFile::remove(dir.filePath(part)) ? 1 : 0;
    for (const QString &name : dir.entryList({QStringLiteral("package-*.zip")}, QDir::Files)) {
        ReceivedPackage package;
        package.path = dir.filePath(name);
        // A package whose note is missing or unreadable is still queued, with an empty show and
        // sender and an invalid arrival time.
        const QSettings note(notePath(package.path), QSettings::IniFormat);
        package.showName = note.value(QStringLiteral("Show")).toString();
        package.sender = note.value(QStringLiteral("Sender")).toString();
        package.arrived = note.value(QStringLiteral("Arrived")).toDateTime();
        package.earlier = true;
        m_queue.append(package);
    }
    // Oldest first; the stable sort keeps the directory listing order among packages with equal
    // arrival times.
    std::stable_sort(
        m_queue.begin(), m_queue.end(),
        [](const ReceivedPackage &a, const ReceivedPackage &b) { return a.arrived < b.arrived; });
    // Nothing is emitted before open() returns, because offerNext() defers the offer to the event
    // loop.
    offerNext();
    return {};
}

QString PackageInbox::add(const QString &fileName, const QString &description,
                          const QString &sender, const QDateTime &now)
{
    // Before open() there is no folder; the received file is left where it is and stays the
    // caller's.
    if (m_folder.isEmpty())
        return tr("Received slide shows have no folder to wait in.");
    ReceivedPackage package;
    package.path = QDir(m_folder).filePath(
        QStringLiteral("package-%1.zip").arg(QUuid::createUuid().toString(QUuid::Id128)));
    package.showName = showNameOf(description);
    package.sender = sender;
    package.arrived = now;
    // The note first: a package file is never without one.
    {
        QSettings note(notePath(package.path), QSettings::IniFormat);
        note.setValue(QStringLiteral("Show"), package.showName);
        note.setValue(QStringLiteral("Sender"), package.sender);
        note.setValue(QStringLiteral("Arrived"), package.arrived);
        // sync() writes the note now, so status() reports a failed write before the package file
        // is moved.
        note.sync();
        if (note.status() != QSettings::NoError)
            return tr("The received slide show %1 cannot be kept in \"%2\".")
                .arg(package.showName, m_folder);
    }
    // On a failed move the note just written is removed again, and the file stays with the caller.
    if (!QFile::rename(fileName, package.path)) {
        QFile::remove(notePath(package.path));
        return tr("The received slide show %1 cannot be kept in \"%2\".")
            .arg(package.showName, m_folder);
    }
    m_queue.append(package);
    offerNext();
    return {};
}

void PackageInbox::offerNext()
{
    // m_scheduled folds repeated calls before the timer fires into one offer; m_offered holds back
    // the next package until postpone(), settle() or keep() clears it.
    if (m_offered || m_scheduled || m_queue.isEmpty())
        return;
    m_scheduled = true;
    // A zero timer delivers the offer from the event loop after the caller returns, and the state
    // is checked again when it fires.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_offered || m_queue.isEmpty())
            return;
        m_offered = true;
        // A copy: the queue may grow while a handler asks the person.
        const ReceivedPackage package = m_queue.constFirst();
        emit offered(package);
    });
}

void PackageInbox::postpone()
{
    // Only the flag is cleared: the package stays first in the queue, and the caller must call
    // offerNext() to have it offered again.
    m_offered = false;
}

void PackageInbox::drop(const ReceivedPackage &package)
{
    // Removes the note and the front entry; the package file is the caller's concern, deleted by
    // settle() or already moved by keep(). Callers only reach here with the offered package first
    // in the queue.
    QFile::remove(notePath(package.path));
    m_queue.removeFirst();
    m_offered = false;
    offerNext();
}

void PackageInbox::settle()
{
    if (!m_offered)
        return;
    const ReceivedPackage package = m_queue.constFirst();
    // The package file goes before drop() removes its note and queue entry.
    QFile::remove(package.path);
    drop(package);
}

PackageInbox::Kept PackageInbox::keep(const QString &folder)
{
    // With no offer out there is nothing to keep; the returned Kept has neither path nor error.
    if (!m_offered)
        return {};
    const ReceivedPackage package = m_queue.constFirst();
    Kept kept;
    kept.path = FileNames::freePath(folder, kStoredName);
    // On failure the file and its note stay in the inbox, but the entry leaves this run's queue so
    // the next package can be offered.
    if (!QDir().mkpath(folder) || !QFile::rename(package.path, kept.path)) {
        kept.error = tr("The package stays in \"%1\": it cannot be moved to \"%2\".")
                         .arg(package.path, kept.path);
        // Points back at the inbox file so the caller can tell where the package remains.
        kept.path = package.path;
        // It is offered again at the next start rather than lost.
        m_queue.removeFirst();
        m_offered = false;
        offerNext();
        return kept;
    }
    // The package file now lives at kept.path, so drop() only removes the note and entry.
    drop(package);
    return kept;
}

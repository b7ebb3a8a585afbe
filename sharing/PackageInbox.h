// SPDX-License-Identifier: GPL-3.0-or-later
// Slide show packages that arrived over the link and wait for the person's answer. Each one is
// kept under a name of its own in the link's work folder, with a note of its show and sender,
// until it is imported or set aside, so that a later package never replaces the one being asked
// about and a package left unanswered by a crash is offered again at the next start. Packages
// are offered one at a time, always from the event loop.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

struct ReceivedPackage
{
    QString path;     // the package file, in the inbox
    QString showName; // the show the sender announced
    QString sender;   // the sending peer, for people to read
    QDateTime arrived;
    bool earlier = false; // left unanswered by an earlier run of the program
};
Q_DECLARE_METATYPE(ReceivedPackage)

class PackageInbox : public QObject
{
    Q_OBJECT

public:
    explicit PackageInbox(QObject *parent = nullptr);

    // The show a package description names: the text between "File" and the "^|^" that starts
    // the receiver's profile text.
    static QString showNameOf(const QString &description);

    // Uses folder from now on: removes streams an earlier run left half received and queues the
    // packages it left unanswered. Returns an error text, empty on success.
    QString open(const QString &folder);
    QString folder() const { return m_folder; }
    // How many half received streams the last open() removed.
    int sweptStreams() const { return m_swept; }
    // Moves a received package file into the inbox and queues it. Returns an error text, empty
    // on success (the file is then the inbox's).
    QString add(const QString &fileName, const QString &description, const QString &sender,
                const QDateTime &now);
    int waiting() const { return int(m_queue.size()); }
    // Whether a package has been offered and is not yet settled or kept.
    bool isOffered() const { return m_offered; }

    // Offers the next package, from the event loop, unless one is out already.
    void offerNext();
    // The offered package could not be asked about now; offerNext() offers it again.
    void postpone();
    // The offered package was imported: its file and note go.
    void settle();
    // The offered package is set aside into folder under a free name made from "Transfer.zip".
    // Returns where it went; error says why it stayed in the inbox instead.
    struct Kept
    {
        QString path;
        QString error;
    };
    Kept keep(const QString &folder);

signals:
    void offered(const ReceivedPackage &package);

private:
    void drop(const ReceivedPackage &package);

    QString m_folder;
    QList<ReceivedPackage> m_queue;
    bool m_offered = false;
    bool m_scheduled = false;
    int m_swept = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// Plays one music file at a time (wav, mp3, mp4 audio, wma, mid, rmi) and says when it is over.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class MediaPlayback;

class MusicPlayer : public QObject
{
    Q_OBJECT

public:
    explicit MusicPlayer(QObject *parent = nullptr);
    ~MusicPlayer() override;

    // Starts the file at full volume, replacing whatever plays. Returns false, after emitting
    // failed(), when the file cannot be opened at all; errors found while decoding arrive later
    // through failed().
    bool play(const QString &path);
    // Stops the current file without emitting finished().
    void stop();

    // False once the file has been stopped, has ended or has failed: the moment to start the next.
    bool isPlaying() const { return m_player != nullptr; }
    QString file() const { return m_file; }
    // Milliseconds into the current file; 0 when nothing plays.
    qint64 position() const;

    // Why the playback module cannot be loaded; empty once it is loaded. Loads it when needed.
    static QString moduleError();

    // A file whose position has not moved for this long is given up as failed.
    static constexpr int StallTimeoutMs = 15000;

signals:
    // The file is being heard: it decodes and its position moves.
    void started();
    void finished();
    void failed(const QString &message);

private:
    void release();
    void fail(const QString &message);

    // One backend player per file, so late messages from an earlier file cannot touch the next.
    MediaPlayback *m_player = nullptr;
    QString m_file;
    bool m_started = false;
    QTimer m_stall;
};

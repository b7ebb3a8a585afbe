// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

MusicPlayer::MusicPlayer(QObject *parent) : QObject(parent)
{
    // Qt 6.4's ffmpeg backend crashes when there is no audio device and has no MIDI decoder;
    // GStreamer plays everything we need and falls back to a silent sink. The backend is chosen
    // when the first media object is created, so the choice has to be in place before ours.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    // GStreamer sometimes loses the error of a file it cannot demux (a cut-off mp4) and stays
    // loading forever; without this the music list would never move on.
    m_stall.setSingleShot(true);
    m_stall.setInterval(StallTimeoutMs);
    connect(&m_stall, &QTimer::timeout, this,
            [this] { fail(tr("The music file %1 does not play").arg(m_file)); });
}

MusicPlayer::~MusicPlayer()
{
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        delete m_player;
    }
}

bool MusicPlayer::play(const QString &path)
{
    release();
    m_file = path;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        fail(tr("Cannot open the music file %1").arg(path));
        return false;
    }

    auto *player = new QMediaPlayer(this);
    auto *output = new QAudioOutput(player);
    output->setVolume(1.0f);
    player->setAudioOutput(output);
    m_player = player;
    m_started = false;
    m_stall.start();

    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this, player](QMediaPlayer::MediaStatus status) {
                if (player != m_player)
                    return;
                if (status == QMediaPlayer::EndOfMedia) {
                    release();
                    emit finished();
                } else if (status == QMediaPlayer::InvalidMedia) {
                    fail(player->errorString().isEmpty()
                             ? tr("Cannot play the music file %1").arg(m_file)
                             : player->errorString());
                }
            });
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this, player](QMediaPlayer::Error error, const QString &message) {
                if (player != m_player || error == QMediaPlayer::NoError)
                    return;
                fail(message.isEmpty() ? tr("Cannot play the music file %1").arg(m_file) : message);
            });
    connect(player, &QMediaPlayer::positionChanged, this, [this, player](qint64 position) {
        if (player != m_player || position <= 0)
            return;
        m_stall.start();
        if (!m_started) {
            m_started = true;
            emit started();
        }
    });

    player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (player != m_player)
        return false;
    player->play();
    return player == m_player;
}

void MusicPlayer::stop()
{
    release();
}

qint64 MusicPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

void MusicPlayer::release()
{
    m_stall.stop();
    if (!m_player)
        return;
    QMediaPlayer *player = m_player;
    m_player = nullptr;
    disconnect(player, nullptr, this, nullptr);
    player->stop();
    // We may be inside one of its signals.
    player->deleteLater();
}

void MusicPlayer::fail(const QString &message)
{
    release();
    emit failed(message);
}

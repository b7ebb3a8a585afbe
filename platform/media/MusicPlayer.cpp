// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicPlayer.h"

#include "MediaPlayback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The playback module, loaded once from beside the program: never from where it was built, so a
// moved or installed program plays with its own copy.
MediaPlaybackFactory playbackFactory(QString *why)
{
    static QString error;
    static const MediaPlaybackFactory factory = [] {
        const QString name = QStringLiteral(CORVANO_MEDIA_MODULE);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (!QFileInfo::exists(path)) {
            error = QCoreApplication::translate("MusicPlayer", "the playback module %1 is missing")
                        .arg(name);
            return MediaPlaybackFactory(nullptr);
        }
        QLibrary module(path);
        auto *create =
            reinterpret_cast<MediaPlaybackFactory>(module.resolve(kMediaPlaybackFactory));
        if (!create)
            error = module.errorString();
        return create; // a module that resolved stays loaded for the rest of the run
    }();
    *why = error;
    return factory;
}

} // namespace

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

QString MusicPlayer::moduleError()
{
    QString why;
    return playbackFactory(&why) ? QString() : why;
}

MusicPlayer::~MusicPlayer()
{
    if (m_player) {
        m_player->setHooks({});
        delete m_player->object();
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

    QString why;
    const MediaPlaybackFactory create = playbackFactory(&why);
    if (!create) {
        fail(tr("Cannot play the music file %1: %2").arg(path, why));
        return false;
    }
    MediaPlayback *player = create(this);
    m_player = player;
    m_started = false;
    m_stall.start();

    MediaPlayback::Hooks hooks;
    hooks.ended = [this, player] {
        if (player != m_player)
            return;
        release();
        emit finished();
    };
    hooks.invalid = [this, player] {
        if (player != m_player)
            return;
        fail(player->errorString().isEmpty() ? tr("Cannot play the music file %1").arg(m_file)
                                             : player->errorString());
    };
    hooks.error = [this, player](const QString &message) {
        if (player != m_player)
            return;
        fail(message.isEmpty() ? tr("Cannot play the music file %1").arg(m_file) : message);
    };
    hooks.position = [this, player](qint64 position) {
        if (player != m_player || position <= 0)
            return;
        m_stall.start();
        if (!m_started) {
            m_started = true;
            emit started();
        }
    };
    player->setHooks(std::move(hooks));

    player->setFile(info.absoluteFilePath());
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
    MediaPlayback *player = m_player;
    m_player = nullptr;
    player->setHooks({});
    player->stop();
    // We may be inside one of its hooks.
    player->object()->deleteLater();
}

void MusicPlayer::fail(const QString &message)
{
    release();
    emit failed(message);
}

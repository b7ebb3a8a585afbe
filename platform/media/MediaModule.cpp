// SPDX-License-Identifier: GPL-3.0-or-later
// The playback module: MediaPlayback over QMediaPlayer. Loaded by MusicPlayer on its first play.
#include "MediaPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace {

// The QObject base is what object() returns for deleteLater(); the QMediaPlayer is its child and
// the audio output is the player's child, so deleting this object deletes both.
class QtMediaPlayback final : public QObject, public MediaPlayback
{
public:
    explicit QtMediaPlayback(QObject *parent) : QObject(parent), m_player(new QMediaPlayer(this))
    {
        auto *output = new QAudioOutput(m_player);
        output->setVolume(1.0f);
        m_player->setAudioOutput(output);
        // Only the end of the media and an undecodable file reach the hooks; loading, buffering
        // and other statuses are ignored.
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia)
                        run(m_hooks.ended);
                    else if (status == QMediaPlayer::InvalidMedia)
                        run(m_hooks.invalid);
                });
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error error, const QString &message) {
                    // Any error other than NoError goes to the error hook with Qt's message, which
                    // may be empty.
                    if (error != QMediaPlayer::NoError)
                        run(m_hooks.error, message);
                });
        // Every position change is passed on, so the hook can tell that decoding is moving.
        connect(m_player, &QMediaPlayer::positionChanged, this,
                [this](qint64 position) { run(m_hooks.position, position); });
    }

    // Replacing the hooks with empty ones silences later signals, since run() skips an empty
    // function.
    void setHooks(Hooks hooks) override { m_hooks = std::move(hooks); }
    void setFile(const QString &absolutePath) override
    {
        m_player->setSource(QUrl::fromLocalFile(absolutePath));
    }
    void play() override { m_player->play(); }
    void stop() override { m_player->stop(); }
    qint64 position() const override { return m_player->position(); }
    QString errorString() const override { return m_player->errorString(); }
    QObject *object() override { return this; }

private:
    // A copy runs, so a hook that replaces the hooks does not destroy itself while running.
    template <typename Hook, typename... Args> static void run(const Hook &hook, Args &&...args)
    {
        // An empty hook does nothing.
        if (const Hook copy = hook)
            copy(std::forward<Args>(args)...);
    }

    QMediaPlayer *m_player;
    Hooks m_hooks;
};

} // namespace

// extern "C" keeps the name unmangled so QLibrary can resolve it by the string in
// kMediaPlaybackFactory; the object is parented to parent, and the QObject tree deletes it with
// that parent.
extern "C" Q_DECL_EXPORT MediaPlayback *corvanoCreateMediaPlayback(QObject *parent)
{
    return new QtMediaPlayback(parent);
}

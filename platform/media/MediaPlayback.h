// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between MusicPlayer and Qt Multimedia. The playback side lives in a module that is
// loaded on the first play: linked into the program, Qt Multimedia and the libraries it needs
// would be loaded at every start, music or not.
#pragma once

#include <QString>

#include <functional>

class QObject;

// One file's playback at full volume.
class MediaPlayback
{
public:
    struct Hooks
    {
        std::function<void()> ended;
        std::function<void()> invalid;                     // the file cannot be decoded
        std::function<void(const QString &message)> error; // message may be empty
        std::function<void(qint64 ms)> position;
    };

    virtual ~MediaPlayback() = default;
    // No hook runs after this returns; a hook may call it.
    virtual void setHooks(Hooks hooks) = 0;
    virtual void setFile(const QString &absolutePath) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual qint64 position() const = 0;
    virtual QString errorString() const = 0;
    // The object behind this playback, for deleteLater() from inside a hook.
    virtual QObject *object() = 0;
};

// What the module exports under kMediaPlaybackFactory.
using MediaPlaybackFactory = MediaPlayback *(*)(QObject *parent);
inline constexpr char kMediaPlaybackFactory[] = "corvanoCreateMediaPlayback";

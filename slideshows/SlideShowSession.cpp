// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/SlideShowSession.h"

#include "platform/table/Table.h"
#include "slideshows/SlideShowFiles.h"

void SlideShowSession::setCurrentShow(const QString &name)
{
    // Setting the same name again emits nothing.
    if (name == m_currentShow)
        return;
    m_currentShow = name;
    emit currentShowChanged(name);
}

void SlideShowSession::clear()
{
    m_photoCount = 0;
    m_musicCount = 0;
    m_playlist.clear();
    // Both flags are true because both lists were emptied.
    emit playlistChanged(true, true);
}

Playlist::Loaded SlideShowSession::load(const QString &show, const QStringList &photos,
                                        const QList<int> &ids, const QStringList &music)
{
    const Playlist::Loaded loaded = m_playlist.load(show, photos, ids, music);
    // The counters take the kept counts, so later appends continue right after the loaded files.
    m_photoCount = loaded.photos;
    m_musicCount = loaded.music;
    emit playlistChanged(true, true);
    return loaded;
}

Playlist::Loaded SlideShowSession::runShow(const QString &show, const QStringList &photos,
                                           const QList<int> &ids, const QStringList &music)
{
    // The session is marked as a stored show, and a visible player is asked to stop before the
    // playlist is replaced.
    m_storedShow = true;
    if (m_playerShown)
        emit stopRequested();
    return load(show, photos, ids, music);
}

SlideShowSession::Opened SlideShowSession::openFiles(const QStringList &files)
{
    // Opening files by hand means the playlist no longer stands for a stored show.
    m_storedShow = false;
    Opened opened;
    // Local copies of the counters are used so that comparing them afterwards tells which list
    // changed, and only that list is reported.
    int photos = m_photoCount;
    int music = m_musicCount;
    for (const QString &file : files) {
        // Music is always appended. A photo is appended only when several files are opened; a
        // single photo is handed on through photoRequested instead. For example, with 292 photos
        // loaded, opening three photos appends one and counts two as left out.
        if (SlideShowFiles::isMusic(file))
            opened.musicLeftOut += m_playlist.appendMusic(music, file) ? 0 : 1;
        else if (files.size() == 1)
            emit photoRequested(file);
        else
            opened.photosLeftOut += m_playlist.appendPhoto(photos, file) ? 0 : 1;
    }
    const bool photosChanged = photos != m_photoCount;
    const bool musicChanged = music != m_musicCount;
    m_photoCount = photos;
    m_musicCount = music;
    if (photosChanged || musicChanged)
        emit playlistChanged(photosChanged, musicChanged);
    // filesOpened carries the first file even when every file was left out.
    if (!files.isEmpty())
        emit filesOpened(files.first());
    return opened;
}

bool SlideShowSession::appendPhoto(const QString &path)
{
    // The member counter is passed by reference, so it advances only when the photo fits.
    if (!m_playlist.appendPhoto(m_photoCount, path))
        return false;
    emit photoAppended(path);
    return true;
}

void SlideShowSession::relink(
    const std::function<int(const QString &show, const QString &path)> &idOf)
{
    m_playlist.relink(idOf);
}

std::optional<SlideShowSession::Entry> SlideShowSession::photoEntry(int slot)
{
    // The slot is range-checked before the array is indexed. A missing table, a bad slot or an
    // entry that cannot be found all give no result.
    if (!m_entries || slot < 0 || slot >= Playlist::Capacity ||
        !SlideShowStore::locateEntry(*m_entries, m_playlist.slideShow,
                                     m_playlist.PICTRECNO_ARR[size_t(slot)]))
        return std::nullopt;
    // LightColor is read as a 64-bit number and cut to its low 32 bits.
    return Entry{SlideShowStore::readPhoto(*m_entries),
                 quint32(m_entries->field(QStringLiteral("LightColor")).toLongLong())};
}

void SlideShowSession::setRunState(RunState state)
{
    if (state == m_runState)
        return;
    m_runState = state;
    emit runStateChanged(state);
}

void SlideShowSession::endRunMode()
{
    m_storedShow = false;
    // A session that is already stopped emits no runStateChanged.
    setRunState(RunState::Stopped);
}

void SlideShowSession::setPlayerShown(bool shown)
{
    if (shown == m_playerShown)
        return;
    m_playerShown = shown;
    emit playerShownChanged(shown);
}

void SlideShowSession::frameShown(const QImage &frame, const QString &path, bool last, QSize shape)
{
    m_photoOnStage = path;
    // An empty shape falls back to the frame's own size, so a default QSize() reports
    // frame.size().
    emit frameReady(frame, path, last, shape.isEmpty() ? frame.size() : shape);
}

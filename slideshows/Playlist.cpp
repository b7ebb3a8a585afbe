// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/Playlist.h"

#include <algorithm>

// The ID slots are left as they were. relink skips any slot whose path is empty, so an old ID left
// there is never looked up again.
void Playlist::clear()
{
    PICTURE_ARR.fill(QString());
    MUSIC_ARR.fill(QString());
    ++m_generation;
    slideShow.clear();
}

Playlist::Loaded Playlist::load(const QString &show, const QStringList &photos,
                                const QList<int> &ids, const QStringList &music)
{
    clear();
    slideShow = show;
    Loaded result;
    // The counts are of what was kept, not what was offered. For example, 300 photos give photos =
    // 293 and photosLeftOut = 7.
    result.photos = int(std::min<qsizetype>(photos.size(), Capacity));
    result.music = int(std::min<qsizetype>(music.size(), Capacity));
    result.photosLeftOut = int(photos.size()) - result.photos;
    result.musicLeftOut = int(music.size()) - result.music;
    for (int i = 0; i < result.photos; ++i) {
        PICTURE_ARR[i] = photos.at(i);
        // When ids is shorter than photos, the photos without an ID get -1, which marks them as
        // having no entry.
        PICTRECNO_ARR[i] = i < ids.size() ? ids.at(i) : -1;
    }
    for (int i = 0; i < result.music; ++i)
        MUSIC_ARR[i] = music.at(i);
    return result;
}

void Playlist::relink(const std::function<int(const QString &show, const QString &path)> &idOf)
{
    for (int i = 0; i < Capacity; ++i) {
        // Only photos that had an entry are looked up again. A -1 slot stays -1, and whatever idOf
        // returns, -1 included, replaces the old ID.
        if (PICTRECNO_ARR[i] >= 0 && !PICTURE_ARR[i].isEmpty())
            PICTRECNO_ARR[i] = idOf(slideShow, PICTURE_ARR[i]);
    }
}

bool Playlist::appendPhoto(int &count, const QString &path)
{
    // count is the caller's own counter. A negative value is rejected so it never indexes the
    // array, and at Capacity the playlist is full.
    if (count < 0 || count >= Capacity)
        return false;
    PICTURE_ARR[count] = path;
    PICTRECNO_ARR[count] = -1;
    ++count;
    return true;
}

bool Playlist::appendMusic(int &count, const QString &path)
{
    if (count < 0 || count >= Capacity)
        return false;
    MUSIC_ARR[count] = path;
    ++count;
    return true;
}

QString Playlist::leftOutText(int photos, int music)
{
    // Zero or negative counts mean nothing was left out, so the caller gets empty text to show.
    if (photos <= 0 && music <= 0)
        return {};
    // %1 appears twice, and both places get Capacity.
    return tr("A slide show plays at most %1 photos and %1 music files: %2 photo(s) and %3 music "
              "file(s) were left out of the playlist.")
        .arg(Capacity)
        .arg(photos)
        .arg(music);
}

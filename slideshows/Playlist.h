// SPDX-License-Identifier: GPL-3.0-or-later
// The photo and music paths the player works through, with the entry ID of each loaded photo.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class Playlist
{
    Q_DECLARE_TR_FUNCTIONS(Playlist)

public:
    static constexpr int Capacity = 293;

    std::array<QString, Capacity> PICTURE_ARR;
    std::array<int, Capacity> PICTRECNO_ARR{};
    std::array<QString, Capacity> MUSIC_ARR;
    // The slide show the photo entry IDs belong to.
    QString slideShow;

    struct Loaded
    {
        int photos = 0;
        int music = 0;
        int photosLeftOut = 0;
        int musicLeftOut = 0;
    };

    // Empties the path slots. The playlist becomes a new one: its generation grows.
    void clear();
    // Tells a playlist apart from the ones it replaced, so that work started for an older one
    // can be recognised when it finishes.
    quint64 generation() const { return m_generation; }
    // Fills the playlist from a slide show's photos (with their entry IDs) and music, keeping the
    // first Capacity of each.
    Loaded load(const QString &show, const QStringList &photos, const QList<int> &ids,
                const QStringList &music);
    // Looks the entry ID of every loaded photo up again, by its path, after the entries were
    // replaced; a photo without an entry now gets -1.
    void relink(const std::function<int(const QString &show, const QString &path)> &idOf);
    // Puts a path at slot `count` and counts it; false when the playlist is full. An appended
    // photo has no entry, so its ID slot says so rather than keeping a stale ID.
    bool appendPhoto(int &count, const QString &path);
    bool appendMusic(int &count, const QString &path);

    // The status text for files beyond the capacity; empty when none was left out.
    static QString leftOutText(int photos, int music);

private:
    quint64 m_generation = 0;
};

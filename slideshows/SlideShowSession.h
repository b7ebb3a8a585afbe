// SPDX-License-Identifier: GPL-3.0-or-later
// The slide show that the main window and the player share: the current show, the playlist with
// its counters, the run state, the photo on stage, and the View tab's live changes to the stage.
// Windows change it only through its methods and learn of every change by its signals, so
// neither needs the other.
#pragma once

#include "slideshows/Playlist.h"
#include "slideshows/SlideShowStore.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <optional>

class Table;

class SlideShowSession : public QObject
{
    Q_OBJECT

public:
    // Whether the rotation runs (the View tab's Start button then reads "Stop").
    enum class RunState
    {
        Stopped,
        Running
    };

    // A stored photo entry: its effect settings and the colour of its lights.
    struct Entry
    {
        PhotoSettings settings;
        quint32 lightColor = 0;
    };

    // What opening loose files changed.
    struct Opened
    {
        int photosLeftOut = 0;
        int musicLeftOut = 0;
    };

    using QObject::QObject;

    // The slide show new entries go to.
    QString CURSLIDESHOW() const { return m_currentShow; }
    void setCurrentShow(const QString &name);

    // Seconds a transition takes (an option).
    int TRANS_TIME() const { return m_transitionSeconds; }
    void setTransitionSeconds(int seconds) { m_transitionSeconds = seconds; }

    // The playlist and its counters; only this object changes them.
    const Playlist &playlist() const { return m_playlist; }
    int PICTURE_CTN() const { return m_photoCount; }
    int MUSIC_CTN() const { return m_musicCount; }
    // Empties the playlist.
    void clear();
    // Replaces the playlist by these photos (with their entry IDs in show) and music.
    Playlist::Loaded load(const QString &show, const QStringList &photos, const QList<int> &ids,
                          const QStringList &music);
    // Runs a stored slide show: its photos take their own entry settings while the rotation
    // runs. A show already playing is stopped first.
    Playlist::Loaded runShow(const QString &show, const QStringList &photos, const QList<int> &ids,
                             const QStringList &music);
    // Adds loose files to the playlist; one photo alone is shown at once instead. Loose photos
    // have no entries, so the show leaves run mode.
    Opened openFiles(const QStringList &files);
    // Looks every photo's entry ID up again after the entries were replaced.
    void relink(const std::function<int(const QString &show, const QString &path)> &idOf);

    // The table the photo entries are read from while a stored show runs.
    void setEntryTable(Table *table) { m_entries = table; }
    // Whether photos take their own entry settings: a stored show runs.
    bool FRMSLSRUN_FLG() const { return m_storedShow; }
    bool entriesApply() const { return m_storedShow && m_runState == RunState::Running; }
    // The entry of the photo in this playlist slot; none for a loose photo or a deleted entry.
    std::optional<Entry> photoEntry(int slot);

    RunState runState() const { return m_runState; }
    void setRunState(RunState state);
    // The player has stopped the show: photos no longer take their own settings.
    void endRunMode();

    // Whether the player window is up.
    bool CORVANO_FLG() const { return m_playerShown; }
    void setPlayerShown(bool shown);

    // Requests to the player.
    void showPlayer() { emit playerRequested(); }
    void closePlayer() { emit playerCloseRequested(); }
    void showPhoto(const QString &path) { emit photoRequested(path); }
    void putOnStage(int object) { emit objectRequested(object); }
    // Shows this picture on the object now on the stage, without a transition.
    void putPictureOnStage(const QImage &picture) { emit pictureOnStageRequested(picture); }

    // Adds a photo that arrived from elsewhere behind the playlist's photos, so the player
    // takes it from its next round on; false when the playlist is full.
    bool appendPhoto(const QString &path);

    // The View tab's live changes to the stage.
    void setRotation(const QString &property) { emit rotationChanged(property); }
    void setRotationSeconds(int seconds) { emit rotationSecondsChanged(seconds); }
    void setPhotoSeconds(int seconds) { emit photoSecondsChanged(seconds); }
    void setInterpolation(const QString &name) { emit interpolationChanged(name); }
    void setTransitionEffect(const QString &name) { emit transitionEffectChanged(name); }
    void moveStage(double dx, double dy, double turnX, double turnY)
    {
        emit stageMoved(dx, dy, turnX, turnY);
    }
    void setObjectSize(double depth, double height, double width)
    {
        emit objectSizeChanged(depth, height, width);
    }
    // The colour for the background (with white lights) or for the lights.
    void setColour(bool background, const QColor &colour)
    {
        emit colourChanged(background, colour);
    }
    void setText3D(const QString &text) { emit text3DChanged(text); }

    // What the player shows, for the windows that mirror it.
    QString photoOnStage() const { return m_photoOnStage; }
    // shape: the proportions the frame stands for (frames between two photos of different
    // shapes have the first one's size); empty for the frame's own.
    void frameShown(const QImage &frame, const QString &path, bool last, QSize shape = {});
    void fullSizeDecoded(const QImage &photo) { emit fullSizePhotoReady(photo); }
    void objectPlaced(int object, double depth, double height, double width)
    {
        emit objectOnStage(object, depth, height, width);
    }

signals:
    void currentShowChanged(const QString &name);
    // The playlist was replaced or grew; the flags say which half changed.
    void playlistChanged(bool photos, bool music);
    // Loose files were opened; first is the first of them.
    void filesOpened(const QString &first);
    void runStateChanged(SlideShowSession::RunState state);
    void playerShownChanged(bool shown);
    void stopRequested();
    void playerRequested();
    void playerCloseRequested();
    void photoRequested(const QString &path);
    void objectRequested(int object);
    void pictureOnStageRequested(const QImage &picture);
    // A photo was added behind the others; the player's place in the playlist stays.
    void photoAppended(const QString &path);
    void rotationChanged(const QString &property);
    void rotationSecondsChanged(int seconds);
    void photoSecondsChanged(int seconds);
    void interpolationChanged(const QString &name);
    void transitionEffectChanged(const QString &name);
    void stageMoved(double dx, double dy, double turnX, double turnY);
    void objectSizeChanged(double depth, double height, double width);
    void colourChanged(bool background, const QColor &colour);
    void text3DChanged(const QString &text);
    // A picture went onto the displayed object; last is the transition's final frame.
    void frameReady(const QImage &frame, const QString &path, bool last, QSize shape);
    void fullSizePhotoReady(const QImage &photo);
    // The player put an object on the stage at this size.
    void objectOnStage(int object, double depth, double height, double width);

private:
    QString m_currentShow = QStringLiteral("Slide Show 1");
    int m_transitionSeconds = 3;
    Playlist m_playlist; // PICTURE_ARR, PICTRECNO_ARR, MUSIC_ARR
    int m_photoCount = 0;
    int m_musicCount = 0;
    Table *m_entries = nullptr;
    bool m_storedShow = false;
    RunState m_runState = RunState::Stopped;
    bool m_playerShown = false;
    QString m_photoOnStage;
};

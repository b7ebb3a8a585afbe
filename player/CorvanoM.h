// SPDX-License-Identifier: GPL-3.0-or-later
// The player window that shows the running slide show in 3D.
#pragma once

#include "platform/filters/FilterRegistry.h"
#include "player/FloatAnimation.h"
#include "player/MusicSequence.h"
#include "player/PlayerStage.h"
#include "player/PlaylistStep.h"
#include "ui_CorvanoM.h"

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <memory>

class MusicPlayer;
class QSlider;
class Scene3DWindow;
class SlideShowSession;

class TCorvano1 : public QWidget, public Ui::TCorvano1
{
    Q_OBJECT

public:
    // Plays the session's playlist and follows its requests and the View tab's changes.
    explicit TCorvano1(SlideShowSession &session, QWidget *parent = nullptr);
    ~TCorvano1() override;

    // Where the photo and music timers are in the session's playlist.
    int CURPATH_CTN = 0;
    int MPLAY_CTN = 0;
    float HLDDEPTH = 10.0f;
    float HLDHEIGHT = 10.0f;
    float HLDWIDTH = 10.0f;
    QString WKEFFECT = QStringLiteral("WaterTransition");
    QString HLDPATH;
    QString CURRENT_PATH;
    // Object code of the object on the stage, -1 while the stage is empty.
    int SHAPE_FLG = -1;
    QString Text3DText = QStringLiteral("ABC");

    using Stage = PlayerStage;
    Stage Layer3D3;
    // Size of the object on the stage.
    struct ObjectSize
    {
        double depth = 10, height = 10, width = 10;
    } StageObject;

    QColor BackgroundColor = QColor(0x70, 0x80, 0x90);
    QColor ColorMaterialSource1 = QColor(0x70, 0x80, 0x90); // slate grey
    QColor LightColors[4] = {Qt::white, Qt::white, Qt::white, Qt::white};

    QTimer Timer1; // photo timer
    QTimer Timer2; // music timer
    FloatAnimation FloatAnimation1;
    // The scene is a window of its own; Viewport3DHost lays it out inside this window.
    Scene3DWindow *Viewport3D1 = nullptr;
    QWidget *Viewport3DHost = nullptr;
    QSlider *TrackBar1 = nullptr; // transition progress 0..100
    std::unique_ptr<Filter> TranFilter;
    std::optional<FilterDescription> TranRec;
    QVariantAnimation *TransitionAni = nullptr;

    // Shows one photo now; the photo timer decodes off the user-interface thread first.
    void LoadPicture(const QString &WrkPath);
    void StopSlideShow();
    void ParkObjects();
    void PlayNextMusic();
    void ShowTransitionFrame();
    void showPictureOnStage(const QImage &picture);
    // Put that object on the stage with the held size.
    void Cube1DblClick();
    void Sphere1DblClick();
    void Cone1DblClick();
    void RoundCube1DblClick();
    void cylinder1DblClick();
    void Plane1DblClick();
    void Text3D1DblClick();
    // Brings the scene in line with the public stage, size, colour and text fields.
    void ApplyScene();

    // Whether the object with this code is marked chosen.
    bool chosen(int object) const { return m_chosen[size_t(object)]; }
    MusicPlayer *musicPlayer() const { return m_music; }
    // The photo textures in use (new and previous), for checks.
    QImage targetPicture() const { return m_target; }
    // Waits for the photo the photo timer is decoding and handles its arrival now, for checks.
    void finishPhotoDecode();
    // Whether the photo the next tick shows has been decoded ahead, for checks.
    bool nextPhotoReady() const;
    // Space pauses the show: the photo stays and the animation holds still.
    bool paused() const { return m_paused; }

signals:
    // A transition frame has been put on the displayed object.
    void transitionFrameShown(int progress);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Decoded
    {
        QString path;
        int slot = 0;
        quint64 generation = 0; // of the playlist the slot belongs to
        int side = 0;           // the longest texture side it was decoded for
        quint64 request = 0;    // decodes are numbered from 1
        QImage picture;
    };
    // The photo the next tick takes, decoded while the one before is on show.
    struct Ahead
    {
        QString path;
        int slot = 0;
        quint64 generation = 0;
        int side = 0;
        quint64 request = 0;
        QFuture<Decoded> future;
    };
    // A transition frame computed off the user-interface thread.
    struct FrameJob
    {
        QImage frame;
        int progress = 0;
        quint64 serial = 0; // jobs are numbered from 1
    };
    // The transition's two photos decoded again for a view of another size.
    struct Resized
    {
        QString input, target;
        int side = 0;
        QImage inputPicture, targetPicture;
    };

    // The player's keys, from this window or from the scene; false for any other key.
    bool windowKey(int key);
    void stepTo(PlaylistStep::Step step);
    void setPaused(bool paused);
    void photoTick();
    // Starts decoding the photo of this slot at the view's size, on the decode thread.
    Ahead decodeSlot(int slot);
    // Decodes the photo the next tick takes, unless it is on its way already.
    void readAhead(const Ahead &justAsked);
    // Whether a decode is of the photo now in this slot at the size the view needs.
    bool fits(const Ahead &decode, int slot) const;
    void photoDecoded();
    void photoArrived(const Decoded &decoded);
    void musicTick();
    void showPicture(const QString &path, int slot, const QImage &picture, int side);
    // Decodes the photos on show again when the view needs pictures of another size.
    void followViewSize();
    void viewSizeFollowed();
    void applyEntry(int slot);
    void putOnStage(int object);
    void prepareTransition();
    bool startTransition();
    void progressStep(int value);
    void startFrameJob();
    // The longest side the transition's pictures need for what the object on the stage shows
    // of them, at its largest over its animation.
    int transitionSide() const;
    void frameComputed();
    // Lets the filter be changed on this thread: waits for a frame under way and drops it.
    void settleFrameJob();
    void putFrameOnObject(const QImage &frame, int progress);
    void transitionEnded();
    void connectSession();
    void playlistChanged(bool photos, bool music);
    void filesOpened(const QString &first);
    void restartRotation(const QString &property);
    void animationStep(const QString &property, double value);
    void animationReleased(const QString &property);
    void resizeObject(double depth, double height, double width);
    void setColour(bool background, const QColor &colour);
    void setText3D(const QString &text);
    void moveStage(double dx, double dy, double turnX, double turnY);
    // Longest side the view's textures need, from its size on screen.
    int textureSide() const;
    void applyStage();
    void applyColours();

    // The stage's own value of the property the rotation animation drives.
    struct RestValue
    {
        QString property;
        double value = 0;
    };
    std::optional<RestValue> m_restValue;
    SlideShowSession &m_session;
    std::array<bool, 7> m_chosen{};
    MusicSequence m_musicSequence;
    MusicPlayer *m_music = nullptr;
    QImage m_target;        // new photo, down-scaled
    QImage m_previous;      // previous photo, down-scaled
    QString m_previousPath; // the file m_previous was decoded from
    QString m_inputPath;    // the photo the transition on show starts from
    int m_pictureSide = 0;  // the longest texture side the photos on show were decoded for
    QTimer m_viewResized;   // a resize comes in many steps: follow the last one
    QString m_textMeshText = QStringLiteral("ABC");
    // Photos decode one after another on a thread of their own, which keeps its memory warm.
    QThreadPool m_decodeThread;
    QFutureWatcher<Decoded> m_decoding;
    quint64 m_requests = 0;    // decodes asked for
    quint64 m_wantedPhoto = 0; // the decode whose photo the last tick shows
    std::optional<Ahead> m_ahead;
    bool m_aheadDue = false; // the next photo is read ahead once the frame on its way is shown
    bool m_paused = false;
    QFutureWatcher<QImage> m_fullSize;
    QFutureWatcher<Resized> m_resizing;
    // Frames between the ends of a transition are filtered here while the user-interface
    // thread draws the one before; the filter is touched by one thread at a time.
    QThreadPool m_frameThread;
    QFutureWatcher<FrameJob> m_framing;
    quint64 m_frameSerial = 0;  // of the last frame job started
    quint64 m_handledFrame = 0; // of the last frame job handled
    bool m_frameWanted = false; // the progress moved while a frame was being filtered
    // The photo the transition starts from, as decoded: shown at its start.
    QImage m_transitionFrom;
    // The filter still holds the photos as decoded; the first frame job fits them to the object.
    bool m_transitionFitted = false;
};

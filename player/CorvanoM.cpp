// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/CorvanoM.h"

#include "platform/media/MusicPlayer.h"
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWindow.h"
#include "platform/services/HandlerGuard.h"
#include "player/PhotoDecode.h"
#include "player/PhotoEntryPlan.h"
#include "slideshows/SlideShowSession.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <utility>

using namespace PlayerScene;

namespace {

// The material each object shows, by object code.
constexpr std::array<int, ObjectCount> ObjectMaterial{
    LightMaterial1, LightMaterial2, LightMaterial3, LightMaterial4,
    LightMaterial6, LightMaterial7, LightMaterial5};
// Where the stage looks for its first chosen object.
constexpr std::array<int, ObjectCount> StageOrder{Cube,  Sphere,   Cone, RoundCube,
                                                  Plane, Cylinder, Text};

QVector3D toVector(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// Where the scene's stage stands, turns and how it is scaled, as the player's stage says.
Stage sceneStage(const PlayerStage &stage)
{
    Stage placed;
    placed.position = toVector(stage.positionX, stage.positionY, stage.positionZ);
    placed.rotation = toVector(stage.rotationX, stage.rotationY, stage.rotationZ);
    placed.scale = toVector(stage.scaleX, stage.scaleY, stage.scaleZ);
    return placed;
}

} // namespace

TCorvano1::TCorvano1(SlideShowSession &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setupUi(this);
    // A window of its own that can be maximised; F11 shows it full screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Viewport3D1 = new Scene3DWindow;
    PlayerScene::populate(*Viewport3D1, Text3DText);
    // Keys pressed while the scene has the focus go to the scene's window, not to ours.
    Viewport3D1->installEventFilter(this);
    Viewport3DHost = QWidget::createWindowContainer(Viewport3D1, this);
    Viewport3DHost->setObjectName(QStringLiteral("Viewport3DHost"));
    layout->addWidget(Viewport3DHost, 1);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 100);
    // The arrows, Home and End step through the photos, not through the transition.
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(TrackBar1);
    connect(TrackBar1, &QSlider::valueChanged, this, guarded(this, &TCorvano1::progressStep));
    connect(Viewport3D1, &Scene3DWindow::objectDoubleClicked, this, [this](int object) {
        if (object >= 0 && object < ObjectCount)
            HandlerGuard::run(this, [&] { putOnStage(object); });
    });
    connect(&FloatAnimation1, &FloatAnimation::valueChanged, this, &TCorvano1::animationStep);
    connect(&FloatAnimation1, &FloatAnimation::released, this, &TCorvano1::animationReleased);
    connect(&m_decoding, &QFutureWatcher<Decoded>::finished, this,
            guarded(this, &TCorvano1::photoDecoded));
    connect(Viewport3D1, &QOpenGLWindow::frameSwapped, this, [this] {
        if (std::exchange(m_aheadDue, false))
            readAhead({});
    });
    connect(&m_fullSize, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage full = m_fullSize.result();
        if (!full.isNull())
            m_session.fullSizeDecoded(full);
    });
    connect(&m_resizing, &QFutureWatcher<Resized>::finished, this,
            guarded(this, &TCorvano1::viewSizeFollowed));
    m_viewResized.setSingleShot(true);
    m_viewResized.setInterval(100);
    connect(&m_viewResized, &QTimer::timeout, this, guarded(this, &TCorvano1::followViewSize));
    m_decodeThread.setMaxThreadCount(1);
    m_decodeThread.setExpiryTimeout(-1);
    connect(&m_framing, &QFutureWatcher<FrameJob>::finished, this,
            guarded(this, &TCorvano1::frameComputed));
    m_frameThread.setMaxThreadCount(1);
    m_frameThread.setExpiryTimeout(-1);
    Timer1.setInterval(1000);
    Timer2.setInterval(3000);
    connect(&Timer1, &QTimer::timeout, this, guarded(this, &TCorvano1::photoTick));
    connect(&Timer2, &QTimer::timeout, this, guarded(this, &TCorvano1::musicTick));
    Timer1.start();
    Timer2.start();
    prepareTransition();
    connectSession();
}

void TCorvano1::connectSession()
{
    SlideShowSession *s = &m_session;
    connect(s, &SlideShowSession::playlistChanged, this,
            guarded(this, &TCorvano1::playlistChanged));
    connect(s, &SlideShowSession::filesOpened, this, guarded(this, &TCorvano1::filesOpened));
    connect(s, &SlideShowSession::runStateChanged, this, [this](SlideShowSession::RunState state) {
        FloatAnimation1.setEnabled(state == SlideShowSession::RunState::Running);
    });
    connect(s, &SlideShowSession::stopRequested, this, guarded(this, &TCorvano1::StopSlideShow));
    connect(s, &SlideShowSession::playerRequested, this, &QWidget::show);
    connect(s, &SlideShowSession::playerCloseRequested, this, &QWidget::close);
    connect(s, &SlideShowSession::photoRequested, this, guarded(this, &TCorvano1::LoadPicture));
    connect(s, &SlideShowSession::objectRequested, this, [this](int object) {
        HandlerGuard::run(this, [&] {
            if (object == Text)
                Text3D1DblClick();
            else if (object >= 0 && object < ObjectCount)
                putOnStage(object);
        });
    });
    connect(s, &SlideShowSession::pictureOnStageRequested, this,
            guarded(this, &TCorvano1::showPictureOnStage));
    connect(s, &SlideShowSession::rotationChanged, this,
            guarded(this, &TCorvano1::restartRotation));
    connect(s, &SlideShowSession::rotationSecondsChanged, &FloatAnimation1,
            &FloatAnimation::setDuration);
    connect(s, &SlideShowSession::photoSecondsChanged, this,
            [this](int seconds) { Timer1.setInterval(seconds * 1000); });
    connect(s, &SlideShowSession::interpolationChanged, &FloatAnimation1,
            &FloatAnimation::setInterpolation);
    connect(s, &SlideShowSession::transitionEffectChanged, this,
            [this](const QString &name) { WKEFFECT = name; });
    connect(s, &SlideShowSession::stageMoved, this, guarded(this, &TCorvano1::moveStage));
    connect(s, &SlideShowSession::objectSizeChanged, this, guarded(this, &TCorvano1::resizeObject));
    connect(s, &SlideShowSession::colourChanged, this, guarded(this, &TCorvano1::setColour));
    connect(s, &SlideShowSession::text3DChanged, this, guarded(this, &TCorvano1::setText3D));
}

void TCorvano1::playlistChanged(bool photos, bool music)
{
    if (photos && m_paused)
        setPaused(false); // a new show plays
    if (photos)
        CURPATH_CTN = 0;
    if (music)
        MPLAY_CTN = 0;
}

void TCorvano1::filesOpened(const QString &first)
{
    setWindowTitle(QStringLiteral("Corvano Pro - ") + first);
    PlayNextMusic(); // music starts at once when nothing plays yet
}

void TCorvano1::restartRotation(const QString &property)
{
    FloatAnimation1.setEnabled(false);
    if (!property.isEmpty())
        FloatAnimation1.setPropertyName(property);
    FloatAnimation1.setEnabled(true);
    m_transitionFitted = false; // the object may now come nearer or grow
}

void TCorvano1::animationStep(const QString &property, double value)
{
    if (!m_restValue || m_restValue->property != property) {
        const std::optional<double> rest = Layer3D3.value(property);
        if (!rest)
            return;
        m_restValue = RestValue{property, *rest};
    }
    Layer3D3.set(property, value);
    applyStage();
}

// A property the animation no longer drives goes back to where the stage had it, so that an
// animation of one photo leaves no tilt or shift to the photos after it.
void TCorvano1::animationReleased(const QString &property)
{
    if (!m_restValue || m_restValue->property != property)
        return;
    Layer3D3.set(property, m_restValue->value);
    m_restValue.reset();
    applyStage();
}

void TCorvano1::moveStage(double dx, double dy, double turnX, double turnY)
{
    const PlayerStage before = Layer3D3;
    Layer3D3.positionX += dx;
    Layer3D3.positionY += dy;
    Layer3D3.rotationX += turnX;
    Layer3D3.rotationY += turnY;
    // A turn or move of the driven property stays when the animation lets it go.
    if (m_restValue)
        m_restValue->value +=
            *Layer3D3.value(m_restValue->property) - *before.value(m_restValue->property);
    ApplyScene();
}

// The View tab's size bars resize the object on the stage; with an empty stage they wait.
void TCorvano1::resizeObject(double depth, double height, double width)
{
    if (SHAPE_FLG < 0)
        return;
    StageObject = {depth, height, width};
    HLDDEPTH = float(depth);
    HLDHEIGHT = float(height);
    HLDWIDTH = float(width);
    m_transitionFitted = false;
    ApplyScene();
}

// Colours chosen while the player is hidden do not reach it.
void TCorvano1::setColour(bool background, const QColor &colour)
{
    if (!isVisible())
        return;
    if (background) {
        BackgroundColor = colour;
        ColorMaterialSource1 = colour;
        std::fill(std::begin(LightColors), std::end(LightColors), Qt::white);
    } else {
        std::fill(std::begin(LightColors), std::end(LightColors), colour);
    }
    ApplyScene();
}

void TCorvano1::setText3D(const QString &text)
{
    Text3DText = text;
    if (SHAPE_FLG != 5)
        Text3D1DblClick();
    else
        ApplyScene();
}

TCorvano1::~TCorvano1()
{
    m_framing.waitForFinished();
    m_decoding.waitForFinished();
    if (m_ahead)
        m_ahead->future.waitForFinished();
    m_fullSize.waitForFinished();
    m_resizing.waitForFinished();
}

void TCorvano1::photoTick()
{
    // Closing the window stops the show; the playlist waits for the next showing.
    if (m_session.PICTURE_CTN() <= 0 || !isVisible())
        return;
    if (CURPATH_CTN >= m_session.PICTURE_CTN())
        CURPATH_CTN = 0;
    CURRENT_PATH = m_session.playlist().PICTURE_ARR[size_t(CURPATH_CTN)];
    std::optional<Ahead> asked;
    bool atOnce = false;
    if (QFileInfo::exists(CURRENT_PATH)) {
        // The photo decoded ahead goes up now; one that is still decoding follows when done. One
        // that could not be decoded ahead, or not at the view's size of now, is decoded again.
        const bool ahead =
            m_ahead && fits(*m_ahead, CURPATH_CTN) &&
            !(m_ahead->future.isFinished() && m_ahead->future.result().picture.isNull());
        asked = ahead ? *m_ahead : decodeSlot(CURPATH_CTN);
        m_wantedPhoto = asked->request;
        atOnce = ahead && asked->future.isFinished();
        if (atOnce)
            photoArrived(asked->future.result());
        else
            m_decoding.setFuture(asked->future);
    }
    ++CURPATH_CTN;
    // A photo shown at once is drawn first: decoding the next one beside its first frame would
    // slow that frame down.
    if (atOnce)
        m_aheadDue = true;
    else
        readAhead(asked.value_or(Ahead{}));
}

TCorvano1::Ahead TCorvano1::decodeSlot(int slot)
{
    Ahead decode{m_session.playlist().PICTURE_ARR[size_t(slot)],
                 slot,
                 m_session.playlist().generation(),
                 textureSide(),
                 ++m_requests,
                 {}};
    decode.future = QtConcurrent::run(&m_decodeThread, [decode] {
        return Decoded{decode.path,       decode.slot,
                       decode.generation, decode.side,
                       decode.request,    PhotoDecode::forTexture(decode.path, decode.side)};
    });
    return decode;
}

void TCorvano1::readAhead(const Ahead &justAsked)
{
    const int count = m_session.PICTURE_CTN();
    if (count <= 0)
        return;
    const int slot = CURPATH_CTN >= count ? 0 : CURPATH_CTN;
    if (m_ahead && fits(*m_ahead, slot))
        return;
    // A show of one photo shows the same picture again.
    if (justAsked.request != 0 && fits(justAsked, slot)) {
        m_ahead = justAsked;
        return;
    }
    if (QFileInfo::exists(m_session.playlist().PICTURE_ARR[size_t(slot)]))
        m_ahead = decodeSlot(slot);
    else
        m_ahead.reset();
}

bool TCorvano1::fits(const Ahead &decode, int slot) const
{
    return decode.slot == slot && decode.generation == m_session.playlist().generation() &&
           decode.path == m_session.playlist().PICTURE_ARR[size_t(slot)] &&
           decode.side == textureSide();
}

bool TCorvano1::nextPhotoReady() const
{
    const int count = m_session.PICTURE_CTN();
    const int slot = CURPATH_CTN >= count ? 0 : CURPATH_CTN;
    return count > 0 && m_ahead && fits(*m_ahead, slot) && m_ahead->future.isFinished();
}

void TCorvano1::photoDecoded()
{
    photoArrived(m_decoding.result());
}

void TCorvano1::photoArrived(const Decoded &decoded)
{
    // A later tick asked for another photo; the slot means another photo entry once Run or New
    // has reloaded the playlist, and a closed window has stopped the show: such a photo comes
    // too late.
    if (decoded.request != m_wantedPhoto ||
        decoded.generation != m_session.playlist().generation() || !isVisible())
        return;
    // An undecodable photo is skipped like a missing one.
    if (!decoded.picture.isNull())
        showPicture(decoded.path, decoded.slot, decoded.picture, decoded.side);
}

void TCorvano1::finishPhotoDecode()
{
    m_decoding.waitForFinished();
    QCoreApplication::sendPostedEvents(&m_decoding);
}

void TCorvano1::LoadPicture(const QString &WrkPath)
{
    const int side = textureSide();
    const QImage picture = PhotoDecode::forTexture(WrkPath, side);
    if (picture.isNull())
        return;
    showPicture(WrkPath, CURPATH_CTN, picture, side);
}

void TCorvano1::showPicture(const QString &WrkPath, int slot, const QImage &picture, int side)
{
    if (HLDPATH.isEmpty())
        HLDPATH = WrkPath;
    applyEntry(slot);
    FloatAnimation1.setPaused(m_paused); // a photo chosen by a key while paused holds still
    // The previous photo was decoded for the view of its own time: both must have the new size.
    if (m_previousPath != HLDPATH || side != m_pictureSide)
        m_previous = HLDPATH == WrkPath ? picture : PhotoDecode::forTexture(HLDPATH, side);
    m_target = picture;
    m_inputPath = HLDPATH;
    m_pictureSide = side;
    if (!m_previous.isNull()) {
        if (SHAPE_FLG >= 0 && SHAPE_FLG < ObjectCount)
            Viewport3D1->setTexture(ObjectMaterial[size_t(SHAPE_FLG)],
                                    SHAPE_FLG == Cube ? m_previous : m_target);
        Viewport3D1->setTexture(LightMaterial8, m_target);
        Viewport3D1->setTexture(LightMaterial9, m_previous);
        if (startTransition()) {
            const auto first = std::find_if(StageOrder.cbegin(), StageOrder.cend(),
                                            [this](int object) { return chosen(object); });
            if (first != StageOrder.cend())
                putOnStage(*first);
            else
                ParkObjects();
        }
    }
    setWindowTitle(QStringLiteral("Corvano Pro - ") + WrkPath);
    HLDPATH = WrkPath;
    m_previous = m_target;
    m_previousPath = WrkPath;
    // The view may have changed size while the photo was decoding.
    if (side != textureSide())
        m_viewResized.start();
}

void TCorvano1::followViewSize()
{
    m_transitionFitted = false; // the object shows its picture larger or smaller now
    const int side = textureSide();
    if (m_target.isNull() || side == m_pictureSide)
        return;
    if (m_resizing.isRunning()) {
        m_viewResized.start(); // once the decode under way has arrived
        return;
    }
    const QString input = m_inputPath;
    const QString target = HLDPATH;
    m_resizing.setFuture(QtConcurrent::run(&m_decodeThread, [input, target, side] {
        Resized resized{input, target, side, {}, PhotoDecode::forTexture(target, side)};
        resized.inputPicture =
            input == target ? resized.targetPicture : PhotoDecode::forTexture(input, side);
        return resized;
    }));
}

void TCorvano1::viewSizeFollowed()
{
    const Resized resized = m_resizing.result();
    // A photo that came meanwhile follows the view by itself; a photo whose file has gone keeps
    // the pictures it has.
    if (resized.target != HLDPATH || resized.input != m_inputPath ||
        resized.targetPicture.isNull() || resized.inputPicture.isNull())
        return;
    m_target = resized.targetPicture;
    m_previous = m_target;
    m_pictureSide = resized.side;
    Viewport3D1->setTexture(LightMaterial8, m_target);
    Viewport3D1->setTexture(LightMaterial9, resized.inputPicture);
    if (TranFilter) {
        settleFrameJob();
        TranFilter->setImage(QStringLiteral("Input"), resized.inputPicture);
        TranFilter->setImage(QStringLiteral("Target"), m_target);
        m_transitionFrom = resized.inputPicture;
        m_transitionFitted = false;
        ShowTransitionFrame();
    }
    if (m_pictureSide != textureSide())
        m_viewResized.start();
}

void TCorvano1::applyEntry(int slot)
{
    if (!m_session.entriesApply()) {
        Timer1.setInterval(PhotoEntryPlan::FreeIntervalMs);
        return;
    }
    const std::optional<SlideShowSession::Entry> entry = m_session.photoEntry(slot);
    if (!entry)
        return;
    const PhotoEntryPlan::Plan plan = PhotoEntryPlan::fromEntry(entry->settings, entry->lightColor);
    FloatAnimation1.setEnabled(false);
    FloatAnimation1.setPropertyName(plan.property);
    FloatAnimation1.setEnabled(true);
    if (plan.interpolation)
        FloatAnimation1.setInterpolation(*plan.interpolation);
    FloatAnimation1.setDuration(plan.durationSeconds);
    WKEFFECT = plan.effect;
    m_chosen.fill(false);
    if (plan.object >= 0)
        m_chosen[size_t(plan.object)] = true;
    HLDDEPTH = plan.depth;
    HLDHEIGHT = plan.height;
    HLDWIDTH = plan.width;
    if (plan.colours == PhotoEntryPlan::Plan::Colours::Background) {
        std::fill(std::begin(LightColors), std::end(LightColors), QColor(Qt::white));
        BackgroundColor = plan.colour;
    } else if (plan.colours == PhotoEntryPlan::Plan::Colours::Lights) {
        std::fill(std::begin(LightColors), std::end(LightColors), plan.colour);
    }
    applyColours();
    Timer1.setInterval(plan.intervalMs);
}

// A picture that arrived from elsewhere goes onto the object on the stage at once; the text
// object shows it on its front, back and shaft.
void TCorvano1::showPictureOnStage(const QImage &picture)
{
    if (SHAPE_FLG < 0 || SHAPE_FLG >= ObjectCount || picture.isNull())
        return;
    const int side = textureSide();
    const QImage texture =
        std::max(picture.width(), picture.height()) > side
            ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    Viewport3D1->setTexture(ObjectMaterial[size_t(SHAPE_FLG)], texture);
    if (SHAPE_FLG == Text) {
        Viewport3D1->setTexture(LightMaterial2, texture);
        Viewport3D1->setTexture(LightMaterial3, texture);
    }
    Viewport3D1->update();
}

void TCorvano1::ParkObjects()
{
    for (int object : StageOrder) {
        PlayerScene::park(*Viewport3D1, object);
        m_chosen[size_t(object)] = false;
    }
    SHAPE_FLG = -1;
}

void TCorvano1::putOnStage(int object)
{
    ParkObjects();
    StageObject = {HLDDEPTH, HLDHEIGHT, HLDWIDTH};
    Viewport3D1->setObjectOnStage(object, true);
    Viewport3D1->setObjectSize(object, {HLDWIDTH, HLDHEIGHT, HLDDEPTH});
    Viewport3D1->setObjectPosition(object, StagePlace);
    m_chosen[size_t(object)] = true;
    SHAPE_FLG = object;
    m_transitionFitted = false; // another object shows another part of the picture
    // The object shows the photo of the moment at once, also when the transition ended before
    // the object came onto the stage.
    ShowTransitionFrame();
    m_session.objectPlaced(object, HLDDEPTH, HLDHEIGHT, HLDWIDTH);
}

void TCorvano1::Cube1DblClick()
{
    putOnStage(Cube);
}
void TCorvano1::Sphere1DblClick()
{
    putOnStage(Sphere);
}
void TCorvano1::Cone1DblClick()
{
    putOnStage(Cone);
}
void TCorvano1::RoundCube1DblClick()
{
    putOnStage(RoundCube);
}
void TCorvano1::cylinder1DblClick()
{
    putOnStage(Cylinder);
}
void TCorvano1::Plane1DblClick()
{
    putOnStage(Plane);
}
void TCorvano1::Text3D1DblClick()
{
    if (Text3DText != m_textMeshText) {
        m_textMeshText = Text3DText;
        Viewport3D1->setObjectMesh(Text, PlayerScene::textMesh(Text3DText));
    }
    putOnStage(Text);
}

void TCorvano1::musicTick()
{
    if (isVisible())
        PlayNextMusic();
}

void TCorvano1::PlayNextMusic()
{
    const int slot =
        MusicSequence::due(m_session.MUSIC_CTN(), MPLAY_CTN, m_music && m_music->isPlaying());
    if (slot < 0)
        return;
    if (!m_music) // created at the first file: the media backend is slow to start
        m_music = new MusicPlayer(this);
    MPLAY_CTN = m_musicSequence.afterAttempt(
        MPLAY_CTN, m_music->play(m_session.playlist().MUSIC_ARR[size_t(slot)]));
}

void TCorvano1::StopSlideShow()
{
    if (m_paused)
        setPaused(false); // the next show plays
    if (FloatAnimation1.running())
        FloatAnimation1.stop();
    FloatAnimation1.setEnabled(false);
    if (TransitionAni)
        TransitionAni->stop();
    // A frame still being filtered belongs to the stopped show.
    m_handledFrame = m_frameSerial;
    m_frameWanted = false;
    if (m_music && m_music->isPlaying())
        m_music->stop();
}

void TCorvano1::prepareTransition()
{
    TranFilter = FilterRegistry::create(WKEFFECT);
    TranRec = FilterRegistry::describe(WKEFFECT);
    // One animation for the window's life: a photo loaded while the window is hidden keeps its
    // transition and its pictures when the window is shown.
    TransitionAni = new QVariantAnimation(this);
    TransitionAni->setStartValue(0);
    TransitionAni->setEndValue(100);
    TransitionAni->setDuration(3000);
    connect(TransitionAni, &QVariantAnimation::valueChanged, TrackBar1,
            [this](const QVariant &value) { TrackBar1->setValue(value.toInt()); });
    connect(TransitionAni, &QVariantAnimation::finished, this,
            guarded(this, &TCorvano1::transitionEnded));
}

bool TCorvano1::startTransition()
{
    settleFrameJob();
    TranFilter = FilterRegistry::create(WKEFFECT);
    TranRec = FilterRegistry::describe(WKEFFECT);
    if (!TranFilter)
        return false;
    TranFilter->setImage(QStringLiteral("Input"), m_previous);
    TranFilter->setImage(QStringLiteral("Target"), m_target);
    TranFilter->setFloat(QStringLiteral("Progress"), 0);
    m_transitionFrom = m_previous;
    m_transitionFitted = false;
    {
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(0);
    }
    TransitionAni->stop();
    TransitionAni->setDuration(std::max(1, m_session.TRANS_TIME() * 1000));
    TransitionAni->start();
    // The first frame goes up when the object is put on the stage, not at the animation's
    // first tick.
    return true;
}

int TCorvano1::textureSide() const
{
    return PhotoDecode::sideFor(Viewport3D1->size() * Viewport3D1->devicePixelRatio());
}

void TCorvano1::progressStep(int value)
{
    if (!TranFilter || SHAPE_FLG < 0)
        return;
    // The ends are the photos themselves: no pixel work, shown at once.
    if (value <= 0 || value >= 100) {
        ShowTransitionFrame();
        return;
    }
    m_frameWanted = true;
    if (!m_framing.isRunning())
        startFrameJob();
}

void TCorvano1::startFrameJob()
{
    m_frameWanted = false;
    const int progress = TrackBar1->value();
    TranFilter->setFloat(QStringLiteral("Progress"), float(progress));
    Filter *filter = TranFilter.get();
    const quint64 serial = ++m_frameSerial;
    // Filtering, uploading and drawing cost by the pixel: the frames between the ends have the
    // pixels the object shows, not those of the whole view.
    const int side = m_transitionFitted ? 0 : transitionSide();
    m_transitionFitted = true;
    m_framing.setFuture(QtConcurrent::run(
        &m_frameThread, [filter, progress, serial, side, from = m_transitionFrom, to = m_target] {
            if (side > 0) {
                filter->setImage(QStringLiteral("Input"), PhotoDecode::fitted(from, side));
                filter->setImage(QStringLiteral("Target"), PhotoDecode::fitted(to, side));
            }
            return FrameJob{filter->output(), progress, serial};
        }));
}

int TCorvano1::transitionSide() const
{
    if (SHAPE_FLG < 0 || SHAPE_FLG >= ObjectCount)
        return 0;
    const QSize view = Viewport3D1->size() * Viewport3D1->devicePixelRatio();
    Scene scene = Viewport3D1->scene();
    QSizeF span = scene.pictureSpan(SHAPE_FLG, view);
    // The animation moves, turns or scales the stage over its range while the transition runs.
    PlayerStage stage = Layer3D3;
    if (FloatAnimation1.enabled() && PlayerStage().set(FloatAnimation1.propertyName(), 0)) {
        constexpr int Samples = 24;
        for (int i = 0; i <= Samples; ++i) {
            const double value =
                FloatAnimation1.startValue() +
                (FloatAnimation1.stopValue() - FloatAnimation1.startValue()) * i / Samples;
            stage.set(FloatAnimation1.propertyName(), value);
            scene.stage = sceneStage(stage);
            span = span.expandedTo(scene.pictureSpan(SHAPE_FLG, view));
        }
    }
    return PhotoDecode::sideForSpan(m_target.size(), span);
}

void TCorvano1::frameComputed()
{
    // A report of an earlier job can arrive while the next one runs: wait for that one's own.
    if (!m_framing.isFinished())
        return;
    const FrameJob job = m_framing.result();
    // Frames already handled or dropped (a stopped show, a frame shown since) stay off screen.
    if (job.serial > m_handledFrame) {
        m_handledFrame = job.serial;
        if (SHAPE_FLG >= 0 && !job.frame.isNull())
            putFrameOnObject(job.frame, job.progress);
    }
    // The next frame is filtered while this one is drawn.
    if (m_frameWanted && TranFilter && !m_framing.isRunning())
        startFrameJob();
}

void TCorvano1::settleFrameJob()
{
    // Also a frame that is done but not yet reported: it must not follow the one shown now.
    if (m_frameSerial == m_handledFrame && !m_frameWanted)
        return;
    m_framing.waitForFinished();
    m_handledFrame = m_frameSerial;
    m_frameWanted = false;
}

void TCorvano1::ShowTransitionFrame()
{
    if (SHAPE_FLG < 0 || !TranFilter)
        return;
    settleFrameJob();
    const int progress = TrackBar1->value();
    // The ends are the photos as decoded, whatever size the frames between them have.
    QImage frame = progress <= 0 ? m_transitionFrom : m_target;
    if (progress > 0 && progress < 100) {
        TranFilter->setFloat(QStringLiteral("Progress"), float(progress));
        frame = TranFilter->output();
    }
    if (!frame.isNull())
        putFrameOnObject(frame, progress);
}

void TCorvano1::putFrameOnObject(const QImage &frame, int progress)
{
    Viewport3D1->setTexture(ObjectMaterial[size_t(SHAPE_FLG)], frame);
    // The filter draws the frames between the ends at the first photo's size; for the preview
    // they change from its shape to the new photo's as the transition goes on.
    const double t = std::clamp(progress, 0, 100) / 100.0;
    const QSizeF shape = QSizeF(m_transitionFrom.size()) * (1 - t) + QSizeF(m_target.size()) * t;
    m_session.frameShown(frame, HLDPATH, progress >= 100, shape.toSize());
    emit transitionFrameShown(progress);
}

void TCorvano1::transitionEnded()
{
    // The send slot gets the photo itself, not the texture-sized copy.
    if (!HLDPATH.isEmpty() && !m_fullSize.isRunning()) {
        const QString path = HLDPATH;
        m_fullSize.setFuture(QtConcurrent::run([path] { return PhotoDecode::fullSize(path); }));
    }
}

void TCorvano1::ApplyScene()
{
    applyStage();
    applyColours();
    if (SHAPE_FLG >= 0)
        Viewport3D1->setObjectSize(
            SHAPE_FLG, toVector(StageObject.width, StageObject.height, StageObject.depth));
    if (SHAPE_FLG == Text && Text3DText != m_textMeshText) {
        m_textMeshText = Text3DText;
        Viewport3D1->setObjectMesh(Text, PlayerScene::textMesh(Text3DText));
    }
}

void TCorvano1::applyStage()
{
    const ::Stage stage = sceneStage(Layer3D3);
    Viewport3D1->setStagePosition(stage.position);
    Viewport3D1->setStageRotation(stage.rotation);
    Viewport3D1->setStageScale(stage.scale);
}

void TCorvano1::applyColours()
{
    Viewport3D1->setBackgroundColor(BackgroundColor);
    Viewport3D1->setMaterialColor(ColorMaterial, ColorMaterialSource1);
    for (int i = 0; i < 4; ++i)
        Viewport3D1->setLightColor(i, LightColors[i]);
}

void TCorvano1::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        m_session.setPlayerShown(true);
    QWidget::showEvent(event);
}

void TCorvano1::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_session.setPlayerShown(false);
    QWidget::hideEvent(event);
}

void TCorvano1::closeEvent(QCloseEvent *event)
{
    StopSlideShow();
    m_session.endRunMode();
    QWidget::closeEvent(event);
}

bool TCorvano1::windowKey(int key)
{
    using PlaylistStep::Step;
    switch (key) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F11:
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        return true;
    case Qt::Key_Right:
        stepTo(Step::Next);
        return true;
    case Qt::Key_Left:
        stepTo(Step::Previous);
        return true;
    case Qt::Key_Home:
        stepTo(Step::First);
        return true;
    case Qt::Key_End:
        stepTo(Step::Last);
        return true;
    case Qt::Key_Space:
        setPaused(!m_paused);
        return true;
    default:
        return false;
    }
}

void TCorvano1::stepTo(PlaylistStep::Step step)
{
    const int slot = PlaylistStep::slotFor(step, CURPATH_CTN, m_session.PICTURE_CTN());
    if (slot < 0)
        return;
    CURPATH_CTN = slot;
    photoTick();
    // The photo chosen stays its whole time.
    if (!m_paused)
        Timer1.start();
}

void TCorvano1::setPaused(bool paused)
{
    m_paused = paused;
    FloatAnimation1.setPaused(paused);
    if (paused)
        Timer1.stop();
    else
        Timer1.start();
}

void TCorvano1::keyPressEvent(QKeyEvent *event)
{
    if (!windowKey(event->key()))
        QWidget::keyPressEvent(event);
}

bool TCorvano1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Viewport3D1 && event->type() == QEvent::Resize)
        m_viewResized.start();
    if (watched == Viewport3D1 && event->type() == QEvent::KeyPress &&
        windowKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TCorvano1::changeEvent(QEvent *event)
{
    // Full screen belongs to the scene alone; the transition's progress bar comes back with the
    // window.
    if (event->type() == QEvent::WindowStateChange && TrackBar1)
        TrackBar1->setVisible(!isFullScreen());
    QWidget::changeEvent(event);
}

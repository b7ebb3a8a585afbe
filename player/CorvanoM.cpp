// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/CorvanoM.h"

#include "core/AppWindows.h"
#include "core/CorvanoProM.h"
#include "platform/media/MusicPlayer.h"
#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWidget.h"
#include "platform/services/HandlerGuard.h"
#include "player/PhotoDecode.h"
#include "player/PhotoEntryPlan.h"
#include "slideshows/SlideShowStore.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent>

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

} // namespace

TCorvano1::TCorvano1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    // A window of its own that can be maximised; F11 shows it full screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Viewport3D1 = new Scene3DWidget(this);
    PlayerScene::populate(*Viewport3D1, Text3DText);
    layout->addWidget(Viewport3D1, 1);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 100);
    layout->addWidget(TrackBar1);
    connect(TrackBar1, &QSlider::valueChanged, this, guarded(this, &TCorvano1::progressStep));
    connect(Viewport3D1, &Scene3DWidget::objectDoubleClicked, this, [this](int object) {
        if (object >= 0 && object < ObjectCount)
            HandlerGuard::run(this, [&] { putOnStage(object); });
    });
    connect(&FloatAnimation1, &FloatAnimation::valueChanged, this,
            [this](const QString &property, double value) {
                if (Layer3D3.set(property, value))
                    applyStage();
            });
    connect(&m_decoding, &QFutureWatcher<Decoded>::finished, this,
            guarded(this, &TCorvano1::photoDecoded));
    connect(&m_fullSize, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage full = m_fullSize.result();
        TCorvanoPro1 *main = AppWindows::mainWindow();
        if (main && !full.isNull()) {
            main->Image3->setScaledContents(true);
            main->Image3->setPixmap(QPixmap::fromImage(full));
        }
    });
    m_decodeThread.setMaxThreadCount(1);
    m_decodeThread.setExpiryTimeout(-1);
    Timer1.setInterval(1000);
    Timer2.setInterval(3000);
    connect(&Timer1, &QTimer::timeout, this, guarded(this, &TCorvano1::photoTick));
    connect(&Timer2, &QTimer::timeout, this, guarded(this, &TCorvano1::musicTick));
    Timer1.start();
    Timer2.start();
    prepareTransition();
}

TCorvano1::~TCorvano1()
{
    m_decoding.waitForFinished();
    m_fullSize.waitForFinished();
}

void TCorvano1::photoTick()
{
    // Closing the window stops the show; the playlist waits for the next showing.
    if (PICTURE_CTN <= 0 || !isVisible())
        return;
    TCorvanoPro1 *main = AppWindows::mainWindow();
    if (!main)
        return;
    if (CURPATH_CTN >= PICTURE_CTN)
        CURPATH_CTN = 0;
    CURRENT_PATH = main->playlist.PICTURE_ARR[size_t(CURPATH_CTN)];
    if (QFileInfo::exists(CURRENT_PATH)) {
        const QString path = CURRENT_PATH;
        const int slot = CURPATH_CTN;
        const quint64 generation = main->playlist.generation();
        const int side = textureSide();
        m_decoding.setFuture(QtConcurrent::run(&m_decodeThread, [path, slot, generation, side] {
            return Decoded{path, slot, generation, PhotoDecode::forTexture(path, side)};
        }));
    }
    ++CURPATH_CTN;
}

void TCorvano1::photoDecoded()
{
    const Decoded decoded = m_decoding.result();
    // The slot means another photo entry once Run or New has reloaded the playlist, and a
    // closed window has stopped the show: such a photo comes too late.
    const TCorvanoPro1 *main = AppWindows::mainWindow();
    if (!main || decoded.generation != main->playlist.generation() || !isVisible())
        return;
    // An undecodable photo is skipped like a missing one.
    if (!decoded.picture.isNull())
        showPicture(decoded.path, decoded.slot, decoded.picture);
}

void TCorvano1::finishPhotoDecode()
{
    m_decoding.waitForFinished();
    QCoreApplication::sendPostedEvents(&m_decoding);
}

void TCorvano1::LoadPicture(const QString &WrkPath)
{
    const QImage picture = PhotoDecode::forTexture(WrkPath, textureSide());
    if (picture.isNull())
        return;
    SKIP_FLG = true;
    showPicture(WrkPath, CURPATH_CTN, picture);
    SKIP_FLG = false;
}

void TCorvano1::showPicture(const QString &WrkPath, int slot, const QImage &picture)
{
    if (HLDPATH.isEmpty())
        HLDPATH = WrkPath;
    applyEntry(slot);
    if (m_previousPath != HLDPATH)
        m_previous = HLDPATH == WrkPath ? picture : PhotoDecode::forTexture(HLDPATH, textureSide());
    m_target = picture;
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
}

void TCorvano1::applyEntry(int slot)
{
    TCorvanoPro1 *main = AppWindows::mainWindow();
    const bool runMode = main && main->FRMSLSRUN_FLG && main->VStartBtn->text() == "Stop";
    if (!runMode) {
        Timer1.setInterval(PhotoEntryPlan::FreeIntervalMs);
        return;
    }
    if (slot < 0 || slot >= Playlist::Capacity ||
        !SlideShowStore::locateEntry(main->ClientDataSet1, main->playlist.slideShow,
                                     main->playlist.PICTRECNO_ARR[size_t(slot)]))
        return;
    const PhotoEntryPlan::Plan plan = PhotoEntryPlan::fromEntry(
        SlideShowStore::readPhoto(main->ClientDataSet1),
        quint32(main->ClientDataSet1.field(QStringLiteral("LightColor")).toLongLong()));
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
    // The object shows the photo of the moment at once, also when the transition ended before
    // the object came onto the stage.
    ShowTransitionFrame();
    if (TCorvanoPro1 *main = AppWindows::mainWindow()) {
        SKIP_FLG = true;
        TCorvanoPro1::setTrackValue(main->TrackBar1, HLDDEPTH);
        TCorvanoPro1::setTrackValue(main->TrackBar2, HLDHEIGHT);
        TCorvanoPro1::setTrackValue(main->TrackBar3, HLDWIDTH);
        if (object == Text)
            main->Edit1->setVisible(true);
        SKIP_FLG = false;
    }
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
    const int slot = MusicSequence::due(MUSIC_CTN, MPLAY_CTN, m_music && m_music->isPlaying());
    TCorvanoPro1 *main = AppWindows::mainWindow();
    if (slot < 0 || !main)
        return;
    if (!m_music) // created at the first file: the media backend is slow to start
        m_music = new MusicPlayer(this);
    MPLAY_CTN = m_musicSequence.afterAttempt(MPLAY_CTN,
                                             m_music->play(main->playlist.MUSIC_ARR[size_t(slot)]));
}

void TCorvano1::StopSlideShow()
{
    if (FloatAnimation1.running())
        FloatAnimation1.stop();
    FloatAnimation1.setEnabled(false);
    if (TransitionAni)
        TransitionAni->stop();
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
    TranFilter = FilterRegistry::create(WKEFFECT);
    TranRec = FilterRegistry::describe(WKEFFECT);
    if (!TranFilter)
        return false;
    TranFilter->setImage(QStringLiteral("Input"), m_previous);
    TranFilter->setImage(QStringLiteral("Target"), m_target);
    TranFilter->setFloat(QStringLiteral("Progress"), 0);
    {
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(0);
    }
    const TCorvanoPro1 *main = AppWindows::mainWindow();
    TransitionAni->stop();
    TransitionAni->setDuration(std::max(1, (main ? main->TRANS_TIME : 3) * 1000));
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
    if (!TranFilter)
        return;
    TranFilter->setFloat(QStringLiteral("Progress"), float(value));
    ShowTransitionFrame();
}

void TCorvano1::ShowTransitionFrame()
{
    if (SHAPE_FLG < 0 || !TranFilter)
        return;
    const QImage frame = TranFilter->output();
    if (frame.isNull())
        return;
    Viewport3D1->setTexture(ObjectMaterial[size_t(SHAPE_FLG)], frame);
    mirrorToMainWindow(frame);
    emit transitionFrameShown(TrackBar1->value());
}

void TCorvano1::mirrorToMainWindow(const QImage &frame)
{
    TCorvanoPro1 *main = AppWindows::mainWindow();
    if (!main)
        return;
    main->Image1Picture = frame;
    main->Image2Picture = frame;
    main->previewPhoto.follow(HLDPATH);
    // Fast scaling while frames follow each other; the last frame is scaled smoothly.
    const Qt::TransformationMode mode =
        TrackBar1->value() >= 100 ? Qt::SmoothTransformation : Qt::FastTransformation;
    const QPixmap preview =
        QPixmap::fromImage(frame.scaled(main->Image1->size(), Qt::KeepAspectRatio, mode));
    main->Image1->setPixmap(preview);
    main->Image3->setScaledContents(false);
    main->Image3->setPixmap(preview);
    if (main->Label3->text() != HLDPATH) {
        main->Label3->setText(HLDPATH);
        main->Label3->repaint();
    }
    const qsizetype delimiter = HLDPATH.lastIndexOf(main->FILE_DELIM2);
    main->Label23->setText(delimiter < 0 ? HLDPATH : HLDPATH.mid(delimiter + 1).trimmed());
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
    Viewport3D1->setStagePosition(
        toVector(Layer3D3.positionX, Layer3D3.positionY, Layer3D3.positionZ));
    Viewport3D1->setStageRotation(
        toVector(Layer3D3.rotationX, Layer3D3.rotationY, Layer3D3.rotationZ));
    Viewport3D1->setStageScale(toVector(Layer3D3.scaleX, Layer3D3.scaleY, Layer3D3.scaleZ));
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
    if (!event->spontaneous()) {
        int top = 100, left = 500;
        if (TCorvanoPro1 *main = AppWindows::mainWindow()) {
            if (main->x() < 400)
                left = main->x() + main->width() + 12;
            if (main->y() < 300)
                top = main->y() + 50;
            main->CORVANO_FLG = true;
        }
        move(left, top);
    }
    QWidget::showEvent(event);
}

void TCorvano1::closeEvent(QCloseEvent *event)
{
    StopSlideShow();
    if (TCorvanoPro1 *main = AppWindows::mainWindow()) {
        main->CORVANO_FLG = false;
        main->endRunMode();
    }
    QWidget::closeEvent(event);
}

void TCorvano1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F11) {
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCorvano1::changeEvent(QEvent *event)
{
    // Full screen belongs to the scene alone; the transition's progress bar comes back with the
    // window.
    if (event->type() == QEvent::WindowStateChange && TrackBar1)
        TrackBar1->setVisible(!isFullScreen());
    QWidget::changeEvent(event);
}

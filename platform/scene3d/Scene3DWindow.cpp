// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/Scene3DWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtDebug>

Scene3DWindow::Scene3DWindow(QWindow *parent) : QOpenGLWindow(NoPartialUpdate, parent)
{
    // Objects must hide what stands behind them.
    QSurfaceFormat surface = format();
    surface.setDepthBufferSize(24);
    setFormat(surface);
}

Scene3DWindow::~Scene3DWindow()
{
    releaseGl();
    // QOpenGLWindow destroys the context after this destructor: no call back into us then.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

int Scene3DWindow::addMaterial(const Material &material)
{
    m_scene.materials.append(material);
    redraw();
    return int(m_scene.materials.size() - 1);
}

void Scene3DWindow::setMaterial(int material, const Material &value)
{
    Material &m = m_scene.materials[material];
    const quint64 revision = m.textureRevision;
    m = value;
    m.textureRevision = revision + 1;
    redraw();
}

void Scene3DWindow::setMaterialColor(int material, const QColor &colour)
{
    m_scene.materials[material].colour = colour;
    redraw();
}

void Scene3DWindow::setTexture(int material, const QImage &picture)
{
    Material &m = m_scene.materials[material];
    // The picture it already has (a transition starts from the photo on show) needs no upload;
    // a picture changed in place has another cache key.
    if (picture.isNull() || picture.cacheKey() != m.texture.cacheKey()) {
        m.texture = picture;
        ++m.textureRevision;
    }
    redraw();
}

int Scene3DWindow::addObject(const Mesh &mesh, int material)
{
    SceneObject object;
    object.mesh = mesh;
    object.materials.fill(material);
    m_scene.objects.append(object);
    redraw();
    return int(m_scene.objects.size() - 1);
}

void Scene3DWindow::setObjectMesh(int object, const Mesh &mesh)
{
    SceneObject &o = m_scene.objects[object];
    o.mesh = mesh;
    ++o.meshRevision;
    redraw();
}

void Scene3DWindow::setObjectMaterial(int object, int slot, int material)
{
    m_scene.objects[object].materials[size_t(slot)] = material;
    redraw();
}

void Scene3DWindow::setObjectPosition(int object, const QVector3D &position)
{
    m_scene.objects[object].position = position;
    redraw();
}

void Scene3DWindow::setObjectRotation(int object, const QVector3D &angles)
{
    m_scene.objects[object].rotation = angles;
    redraw();
}

void Scene3DWindow::setObjectSize(int object, const QVector3D &size)
{
    m_scene.objects[object].size = size;
    redraw();
}

void Scene3DWindow::setObjectOnStage(int object, bool onStage)
{
    m_scene.objects[object].onStage = onStage;
    redraw();
}

void Scene3DWindow::setObjectVisible(int object, bool visible)
{
    m_scene.objects[object].visible = visible;
    redraw();
}

void Scene3DWindow::setStagePosition(const QVector3D &position)
{
    m_scene.stage.position = position;
    redraw();
}

void Scene3DWindow::setStageRotation(const QVector3D &angles)
{
    m_scene.stage.rotation = angles;
    redraw();
}

void Scene3DWindow::setStageScale(const QVector3D &scale)
{
    m_scene.stage.scale = scale;
    redraw();
}

void Scene3DWindow::setLight(int light, const DirectionalLight &value)
{
    m_scene.lights[size_t(light)] = value;
    redraw();
}

void Scene3DWindow::setLightColor(int light, const QColor &colour)
{
    m_scene.lights[size_t(light)].colour = colour;
    redraw();
}

void Scene3DWindow::setBackgroundColor(const QColor &colour)
{
    m_scene.background = colour;
    redraw();
}

int Scene3DWindow::pick(const QPointF &point) const
{
    return m_scene.pick(point, size());
}

QPointF Scene3DWindow::mapToView(const QVector3D &world) const
{
    return m_scene.project(world, size());
}

QImage Scene3DWindow::grabFramebuffer()
{
    // QOpenGLWindow reads back what the back buffer holds; draw the current scene into it first.
    if (!isValid())
        return QImage();
    makeCurrent();
    paintGL();
    QImage frame = QOpenGLWindow::grabFramebuffer();
    doneCurrent();
    return frame;
}

SceneRenderer::TextureStats Scene3DWindow::textureStats() const
{
    return m_renderer ? m_renderer->textureStats() : SceneRenderer::TextureStats{};
}

void Scene3DWindow::initializeGL()
{
    m_renderer = std::make_unique<SceneRenderer>();
    if (!m_renderer->initialize()) {
        m_glError = m_renderer->error();
        qWarning().noquote() << "3D scene cannot draw:" << m_glError;
    } else {
        m_glError.clear();
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Scene3DWindow::releaseGl,
            Qt::UniqueConnection);
}

void Scene3DWindow::paintGL()
{
    if (m_renderer)
        m_renderer->render(m_scene, size() * devicePixelRatio());
}

void Scene3DWindow::redraw()
{
    // Qt holds update() back for its idle time (5 ms on X11), a third of a frame at 60 frames a
    // second. A window drawn whole each time (NoPartialUpdate) always has all of itself to
    // paint, so a request of our own draws the changed scene at the next turn of the event
    // loop, once for all changes made until then. A hidden window is drawn when it shows.
    if (!isExposed()) {
        update();
        return;
    }
    if (m_redrawPosted)
        return;
    m_redrawPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
}

bool Scene3DWindow::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest)
        m_redrawPosted = false;
    return QOpenGLWindow::event(event);
}

void Scene3DWindow::releaseGl()
{
    if (!m_renderer)
        return;
    makeCurrent();
    m_renderer.reset();
    doneCurrent();
}

void Scene3DWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int object = pick(event->position());
    if (object >= 0)
        emit objectDoubleClicked(object);
    QOpenGLWindow::mouseDoubleClickEvent(event);
}

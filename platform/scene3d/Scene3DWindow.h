// SPDX-License-Identifier: GPL-3.0-or-later
// The 3D scene on screen: owns the scene's state, draws it with SceneRenderer, picks objects
// under the mouse. Every setter changes state and schedules a repaint; pictures and meshes
// reach the GPU on the next paint. A window of its own rather than a widget: widgets embed it
// with QWidget::createWindowContainer, which puts frames on screen without composing them
// through the widget's backing store (under software OpenGL that composition costs more than
// the drawing).
#pragma once

#include "platform/scene3d/Scene.h"
#include "platform/scene3d/SceneRenderer.h"

#include <QOpenGLWindow>

#include <memory>

class Scene3DWindow : public QOpenGLWindow
{
    Q_OBJECT
public:
    explicit Scene3DWindow(QWindow *parent = nullptr);
    ~Scene3DWindow() override;

    const Scene &scene() const { return m_scene; }

    int addMaterial(const Material &material);
    void setMaterial(int material, const Material &value);
    // A colour material's colour.
    void setMaterialColor(int material, const QColor &colour);
    // Replaced pictures of the same size reuse the GPU texture's storage.
    void setTexture(int material, const QImage &picture);

    int addObject(const Mesh &mesh, int material);
    void setObjectMesh(int object, const Mesh &mesh);
    void setObjectMaterial(int object, int slot, int material);
    void setObjectPosition(int object, const QVector3D &position);
    void setObjectRotation(int object, const QVector3D &angles);
    // Width, height and depth.
    void setObjectSize(int object, const QVector3D &size);
    void setObjectOnStage(int object, bool onStage);
    void setObjectVisible(int object, bool visible);

    void setStagePosition(const QVector3D &position);
    void setStageRotation(const QVector3D &angles);
    void setStageScale(const QVector3D &scale);

    void setLight(int light, const DirectionalLight &value);
    void setLightColor(int light, const QColor &colour);
    void setBackgroundColor(const QColor &colour);

    // The front-most visible object under a point in window coordinates, or -1.
    int pick(const QPointF &point) const;
    QPointF mapToView(const QVector3D &world) const;

    // Draws the scene as it is now and reads the frame back; null before the first exposure.
    QImage grabFramebuffer();

    // Empty while the renderer works; the reason otherwise (no usable OpenGL, shader error).
    QString glError() const { return m_glError; }
    SceneRenderer::TextureStats textureStats() const;

signals:
    void objectDoubleClicked(int object);

protected:
    bool event(QEvent *event) override;
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void releaseGl();
    void redraw();

    Scene m_scene;
    std::unique_ptr<SceneRenderer> m_renderer;
    QString m_glError;
    bool m_redrawPosted = false;
};

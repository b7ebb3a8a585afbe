// SPDX-License-Identifier: GPL-3.0-or-later
// All OpenGL work of the 3D scene: shader, mesh buffers and textures, created on a current
// context and released with it. Uploads follow the scene's revisions lazily at draw time.
#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class Scene;
struct Material;
struct Mesh;
class QMatrix4x4;

class SceneRenderer : protected QOpenGLExtraFunctions
{
public:
    struct TextureStats
    {
        int allocations = 0; // storage (re)created
        int updates = 0;     // pixels replaced in existing storage
    };

    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // False, with a reason in error(), when the context or the shader is unusable.
    bool initialize();
    QString error() const { return m_error; }

    void render(const Scene &scene, const QSize &viewport);
    TextureStats textureStats() const { return m_stats; }

private:
    struct GpuMesh
    {
        std::unique_ptr<QOpenGLVertexArrayObject> vao;
        QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
        QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
        quint64 revision = 0;
        bool valid = false;
    };
    struct GpuTexture
    {
        GLuint id = 0;
        QSize size;
        quint64 revision = 0;
        bool swapRedBlue = false; // the texture's swizzle exchanges red and blue
    };

    void syncMesh(GpuMesh &gpu, const struct SceneObject &object);
    GLuint syncTexture(GpuTexture &gpu, const Material &material);
    void applyMaterial(const Material &material, GLuint texture);
    void useCulling(const Mesh &mesh, const QMatrix4x4 &model);

    QOpenGLShaderProgram m_program;
    std::vector<GpuMesh> m_meshes;
    std::vector<GpuTexture> m_textures;
    TextureStats m_stats;
    GLuint m_white = 0; // the picture of materials without one
    QString m_error;
    bool m_ready = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scene3d/SceneRenderer.h"
#include "platform/scene3d/Scene.h"

#include <QOpenGLContext>
#include <QSysInfo>
#include <QVector2D>

#include <cstddef>

namespace {

// Lighting is worked out at the vertices and interpolated: under software OpenGL the cost of a
// frame is what runs for each pixel, and a full-screen object covers a million of them. Flat
// faces come out exact for diffuse light; the meshes are fine enough for highlights to vary
// smoothly across a face. Blinn-Phong with up to four directional lights; both sides of a surface
// are lit as if they faced the viewer, since every object is drawn from both sides. A pixel is
// then its picture's colour times one term plus another; colour materials scale the picture by
// nothing. Colours above full clamp where the frame stores them.
const char *const VertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 mvp;
uniform mat4 model;
uniform mat3 normalMatrix;
uniform vec3 eye;
uniform int lightCount;
uniform vec3 lightDirection[4];
uniform vec3 lightColour[4];
uniform bool unlit;
uniform vec4 flatColour;
uniform vec4 ambient;
uniform vec4 diffuse;
uniform vec4 specular;
uniform vec4 emissive;
uniform float shininess;
out vec3 pictureScale;
out vec3 added;
out vec2 texCoord;
void main()
{
    texCoord = uv;
    gl_Position = mvp * vec4(position, 1.0);
    if (unlit) {
        pictureScale = vec3(0.0);
        added = flatColour.rgb;
        return;
    }
    vec3 worldPosition = (model * vec4(position, 1.0)).xyz;
    vec3 n = normalize(normalMatrix * normal);
    vec3 v = normalize(eye - worldPosition);
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 diffuseLight = vec3(0.0);
    vec3 highlights = vec3(0.0);
    for (int i = 0; i < lightCount; ++i) {
        vec3 l = -lightDirection[i];
        float lambert = max(dot(n, l), 0.0);
        diffuseLight += lightColour[i] * lambert;
        if (lambert > 0.0)
            highlights += lightColour[i] * pow(max(dot(n, normalize(l + v)), 0.0), shininess);
    }
    // Lights that together give a face more than full light would wash its picture out.
    pictureScale = ambient.rgb + min(diffuseLight, vec3(1.0)) * diffuse.rgb;
    added = emissive.rgb + highlights * specular.rgb;
}
)";

// Materials without a picture sample a white one.
const char *const FragmentShader = R"(#version 330 core
in vec3 pictureScale;
in vec3 added;
in vec2 texCoord;
uniform vec2 alphaTerms;
uniform sampler2D picture;
out vec4 fragColour;
void main()
{
    vec4 base = texture(picture, texCoord);
    fragColour = vec4(base.rgb * pictureScale + added, base.a * alphaTerms.x + alphaTerms.y);
}
)";

QVector4D toVector(const QColor &c)
{
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

} // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer()
{
    // Runs with the context current (the widget releases us between makeCurrent/doneCurrent).
    if (!m_ready)
        return;
    for (GpuTexture &t : m_textures)
        if (t.id != 0)
            glDeleteTextures(1, &t.id);
    glDeleteTextures(1, &m_white);
    for (GpuMesh &m : m_meshes) {
        m.vertices.destroy();
        m.indices.destroy();
        if (m.vao)
            m.vao->destroy();
    }
}

bool SceneRenderer::initialize()
{
    initializeOpenGLFunctions();
    const QSurfaceFormat format = QOpenGLContext::currentContext()->format();
    if (format.version() < qMakePair(3, 3)) {
        m_error = QStringLiteral("OpenGL 3.3 is needed, the context offers %1.%2")
                      .arg(format.majorVersion())
                      .arg(format.minorVersion());
        return false;
    }
    if (!m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader) ||
        !m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) ||
        !m_program.link()) {
        m_error = m_program.log();
        return false;
    }
    const quint32 white = 0xffffffff;
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    m_ready = true;
    return true;
}

void SceneRenderer::syncMesh(GpuMesh &gpu, const SceneObject &object)
{
    if (gpu.valid && gpu.revision == object.meshRevision)
        return;
    if (!gpu.vao) {
        gpu.vao = std::make_unique<QOpenGLVertexArrayObject>();
        gpu.vao->create();
        gpu.vertices.create();
        gpu.indices.create();
    }
    QOpenGLVertexArrayObject::Binder bind(gpu.vao.get());
    gpu.vertices.bind();
    gpu.vertices.allocate(object.mesh.vertices.constData(),
                          int(object.mesh.vertices.size() * sizeof(Vertex)));
    gpu.indices.bind();
    gpu.indices.allocate(object.mesh.indices.constData(),
                         int(object.mesh.indices.size() * sizeof(quint32)));
    const auto stride = GLsizei(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void *>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void *>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void *>(offsetof(Vertex, uv)));
    gpu.revision = object.meshRevision;
    gpu.valid = true;
}

GLuint SceneRenderer::syncTexture(GpuTexture &gpu, const Material &material)
{
    if (material.texture.isNull())
        return 0;
    if (gpu.id != 0 && gpu.revision == material.textureRevision)
        return gpu.id;
    // Pixels go up byte for byte as RGBA, which the driver copies without touching them (asked
    // for BGRA, Mesa's software driver swaps each pixel's bytes one by one); the texture's
    // swizzle reads the red and blue of ARGB32, BGRA in memory on little-endian machines, back
    // in place. Premultiplied pictures go up as they are: the scene draws without blending, so
    // alpha never reaches the screen and opaque pixels are the same in both forms.
    QImage image = material.texture;
    bool swapRedBlue = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        swapRedBlue = false;
        break;
    default:
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    if (gpu.id == 0) {
        glGenTextures(1, &gpu.id);
        glBindTexture(GL_TEXTURE_2D, gpu.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, gpu.id);
    }
    if (gpu.swapRedBlue != swapRedBlue) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swapRedBlue ? GL_BLUE : GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swapRedBlue ? GL_RED : GL_BLUE);
        gpu.swapRedBlue = swapRedBlue;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
    if (gpu.size == image.size()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA,
                        GL_UNSIGNED_BYTE, image.constBits());
        ++m_stats.updates;
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.constBits());
        gpu.size = image.size();
        ++m_stats.allocations;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gpu.revision = material.textureRevision;
    return gpu.id;
}

void SceneRenderer::applyMaterial(const Material &material, GLuint texture)
{
    m_program.setUniformValue("unlit", material.kind == Material::Kind::Colour);
    m_program.setUniformValue("flatColour", toVector(material.colour));
    m_program.setUniformValue("ambient", toVector(material.ambient));
    m_program.setUniformValue("diffuse", toVector(material.diffuse));
    m_program.setUniformValue("specular", toVector(material.specular));
    m_program.setUniformValue("emissive", toVector(material.emissive));
    m_program.setUniformValue("shininess", material.shininess);
    const bool unlit = material.kind == Material::Kind::Colour;
    m_program.setUniformValue("alphaTerms", unlit ? QVector2D(0, float(material.colour.alphaF()))
                                                  : QVector2D(float(material.diffuse.alphaF()), 0));
    glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : m_white);
}

void SceneRenderer::useCulling(const Mesh &mesh, const QMatrix4x4 &model)
{
    // A solid's far side is hidden behind its near side: skipping it halves the pixels the
    // software renderer shades. Its triangles run clockwise on screen seen from outside, the
    // other way round once a mirroring transform has turned the solid inside out.
    if (!mesh.closed) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glFrontFace(model.determinant() < 0 ? GL_CCW : GL_CW);
}

void SceneRenderer::render(const Scene &scene, const QSize &viewport)
{
    glViewport(0, 0, viewport.width(), viewport.height());
    const QColor &bg = scene.background;
    glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!m_ready)
        return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glCullFace(GL_BACK);

    m_meshes.resize(size_t(scene.objects.size()));
    m_textures.resize(size_t(scene.materials.size()));
    // Only pictures that are drawn go up: the held photos of hidden materials cost an upload
    // each time they change.
    QVector<GLuint> textures(scene.materials.size());
    glActiveTexture(GL_TEXTURE0);
    for (const SceneObject &object : scene.objects) {
        if (!object.visible || object.mesh.indices.isEmpty())
            continue;
        for (const MeshPart &part : object.mesh.parts) {
            const int material = object.materials[size_t(part.slot)];
            if (material >= 0 && material < scene.materials.size() && textures[material] == 0)
                textures[material] =
                    syncTexture(m_textures[size_t(material)], scene.materials[material]);
        }
    }

    m_program.bind();
    m_program.setUniformValue("picture", 0);
    m_program.setUniformValue("eye", scene.eye());
    QVector3D directions[Scene::LightCount];
    QVector3D colours[Scene::LightCount];
    int lights = 0;
    for (const DirectionalLight &light : scene.lights) {
        if (!light.enabled)
            continue;
        directions[lights] = light.direction();
        colours[lights] = toVector(light.colour).toVector3D();
        ++lights;
    }
    m_program.setUniformValueArray("lightDirection", directions, Scene::LightCount);
    m_program.setUniformValueArray("lightColour", colours, Scene::LightCount);
    m_program.setUniformValue("lightCount", lights);

    const QMatrix4x4 viewProjection = scene.projection(viewport) * scene.view();
    for (int i = 0; i < scene.objects.size(); ++i) {
        const SceneObject &object = scene.objects[i];
        if (!object.visible || object.mesh.indices.isEmpty())
            continue;
        GpuMesh &gpu = m_meshes[size_t(i)];
        syncMesh(gpu, object);
        const QMatrix4x4 model = scene.modelMatrix(i);
        useCulling(object.mesh, model);
        m_program.setUniformValue("mvp", viewProjection * model);
        m_program.setUniformValue("model", model);
        m_program.setUniformValue("normalMatrix", model.normalMatrix());
        QOpenGLVertexArrayObject::Binder bind(gpu.vao.get());
        for (const MeshPart &part : object.mesh.parts) {
            const int material = object.materials[size_t(part.slot)];
            if (material < 0 || material >= scene.materials.size())
                continue;
            applyMaterial(scene.materials[material], textures[material]);
            glDrawElements(GL_TRIANGLES, part.indexCount, GL_UNSIGNED_INT,
                           reinterpret_cast<void *>(qintptr(part.firstIndex) * sizeof(quint32)));
        }
    }
    m_program.release();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A shown player scene and helpers to read its frames.
#pragma once

#include "platform/scene3d/PlayerScene.h"
#include "platform/scene3d/Scene3DWindow.h"

#include <QImage>
#include <QRect>
#include <QtTest>

#include <dlfcn.h>
#include <memory>

// Mesa unloads its driver when the last context goes, before leak checking at exit; its
// allocations then show as "unknown module" and escape lsan.supp. Pinning the already loaded
// driver keeps them attributed to it.
inline void keepGlDriverLoaded()
{
    for (const char *driver : {"libgallium_dri.so", "swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

inline std::unique_ptr<Scene3DWindow> shownPlayerScene()
{
    auto view = std::make_unique<Scene3DWindow>();
    PlayerScene::populate(*view);
    view->resize(982, 663);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    view->grabFramebuffer();
    keepGlDriverLoaded();
    return view;
}

// Puts an object on the stage at the size the player gives it.
inline void putOnStage(Scene3DWindow &view, int object, float size = 10)
{
    view.setObjectOnStage(object, true);
    view.setObjectSize(object, {size, size, size});
    view.setObjectPosition(object, PlayerScene::StagePlace);
}

// The frame with only the given object drawn.
inline QImage frameOf(Scene3DWindow &view, int only)
{
    for (int i = 0; i < view.scene().objects.size(); ++i)
        view.setObjectVisible(i, i == only);
    return view.grabFramebuffer();
}

inline void useOneLight(Scene3DWindow &view, const DirectionalLight &light)
{
    view.setLight(0, light);
    for (int i = 1; i < Scene::LightCount; ++i) {
        DirectionalLight off;
        off.enabled = false;
        view.setLight(i, off);
    }
}

inline QImage twoColourPicture(QColor left, QColor right, QSize size = {64, 64})
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    return picture;
}

// Pixels that are not the background colour.
inline QImage objectMask(const QImage &frame, QColor background)
{
    QImage mask(frame.size(), QImage::Format_Grayscale8);
    const QRgb bg = background.rgb() | 0xff000000;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            mask.setPixel(x, y, (frame.pixel(x, y) | 0xff000000) == bg ? 0 : 255);
    return mask;
}

inline QRect maskBounds(const QImage &mask)
{
    QRect bounds;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (qGray(mask.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

inline int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

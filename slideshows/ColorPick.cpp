// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/ColorPick.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Maps a pixel position along a side of the given length onto 0..top, so that the first pixel
// gives 0 and the last pixel (length - 1) gives top. For example, position 128 on a side of 256
// with top 255 gives 128 * 255 / 255 = 128. Positions dragged past either end are clamped, and a
// length of 0 or 1 gives 0 so that nothing is divided by zero.
int scaled(int position, int length, int top)
{
    if (length <= 1)
        return 0;
    return std::clamp(position * top / (length - 1), 0, top);
}

} // namespace

HuePicker::HuePicker(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
}

QColor HuePicker::color() const
{
    // Saturation 255 with lightness 128 is the pure colour of the hue, neither washed out nor
    // darkened.
    return QColor::fromHsl(m_hue, 255, 128);
}

void HuePicker::setColor(const QColor &color)
{
    // The early return on an unchanged hue keeps a repeated setColor from repainting and from
    // emitting colorChanged again.
    const int hue = std::max(color.hslHue(), 0); // greys have no hue
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
    emit colorChanged(this->color());
}

void HuePicker::pickAt(int y)
{
    // The strip's height maps onto hues 0..359. For example, y = 180 in a 360-pixel strip gives
    // 180 * 359 / 359 = 180.
    const int hue = std::min(scaled(y, height(), 359), 359);
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
    emit colorChanged(color());
}

void HuePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    // Seven stops at 0, 60, ... 360 degrees, with 360 capped to 359 because hues only run to 359,
    // so the strip ends close to the red it starts with.
    for (int stop = 0; stop <= 6; ++stop)
        gradient.setColorAt(stop / 6.0, QColor::fromHsl(std::min(stop * 60, 359), 255, 128));
    p.fillRect(rect(), gradient);
    // This is the inverse of pickAt's mapping, so the marker sits on the row that would pick the
    // current hue.
    const int y = height() > 1 ? m_hue * (height() - 1) / 359 : 0;
    p.setPen(Qt::black);
    p.drawLine(0, y, width(), y);
}

void HuePicker::mousePressEvent(QMouseEvent *event)
{
    pickAt(event->position().toPoint().y());
}

void HuePicker::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while the left button is held, so hovering never changes the hue.
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position().toPoint().y());
}

// clicked comes on release, after press and moves have already set the hue, so a listener that
// reads the colour gets the final choice.
void HuePicker::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}

void HuePicker::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

ColorQuad::ColorQuad(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
}

QColor ColorQuad::color() const
{
    return QColor::fromHsl(m_hue, m_saturation, m_lightness);
}

void ColorQuad::setHue(int hue)
{
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
    emit colorChanged(color());
}

void ColorQuad::setColor(const QColor &color)
{
    // Unlike setHue, this always repaints and emits, even when the colour is the one already
    // shown.
    m_hue = std::max(color.hslHue(), 0);
    m_saturation = color.hslSaturation();
    m_lightness = color.lightness();
    update();
    emit colorChanged(this->color());
}

void ColorQuad::pickAt(const QPoint &pos)
{
    // Saturation grows to the right, lightness upwards.
    m_saturation = scaled(pos.x(), width(), 255);
    // Lightness is inverted so that the top row (y = 0) gives 255 and the bottom row gives 0.
    m_lightness = 255 - scaled(pos.y(), height(), 255);
    update();
    emit colorChanged(color());
}

void ColorQuad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient saturation(0, 0, width(), 0);
    // The hue's grey-to-full-saturation ramp runs across the square; the lightness overlay below
    // is painted over it.
    saturation.setColorAt(0, QColor::fromHsl(m_hue, 0, 128));
    saturation.setColorAt(1, QColor::fromHsl(m_hue, 255, 128));
    p.fillRect(rect(), saturation);
    QLinearGradient lightness(0, 0, 0, height());
    // Fading from white at the top through transparent in the middle to black at the bottom turns
    // the saturation ramp into an approximate HSL square.
    lightness.setColorAt(0, Qt::white);
    lightness.setColorAt(0.5, Qt::transparent);
    lightness.setColorAt(1, Qt::black);
    p.fillRect(rect(), lightness);
    // The marker is placed by the inverse of pickAt's scaling, so it lands where a click would
    // give the same saturation and lightness.
    const int x = m_saturation * std::max(width() - 1, 0) / 255;
    const int y = (255 - m_lightness) * std::max(height() - 1, 0) / 255;
    // A dark pen on light colours and a white pen on dark ones keeps the marker visible.
    p.setPen(m_lightness > 128 ? Qt::black : Qt::white);
    p.drawEllipse(QPoint(x, y), 3, 3);
}

void ColorQuad::mousePressEvent(QMouseEvent *event)
{
    pickAt(event->position().toPoint());
}

void ColorQuad::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position().toPoint());
}

void ColorQuad::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}

ColorBox::ColorBox(QWidget *parent) : QWidget(parent) {}

void ColorBox::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorBox::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}

void linkColorControls(HuePicker *picker, ColorQuad *quad, ColorBox *box)
{
    // The square takes only the hue and keeps its own saturation and lightness. Its setHue then
    // emits, and the second connection passes the full colour on to the swatch.
    QObject::connect(picker, &HuePicker::colorChanged, quad,
                     [quad](const QColor &color) { quad->setHue(color.hslHue()); });
    QObject::connect(quad, &ColorQuad::colorChanged, box, &ColorBox::setColor);
}

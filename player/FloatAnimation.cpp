// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/FloatAnimation.h"

#include <QHash>

#include <cmath>

std::optional<QEasingCurve::Type> interpolationCurve(const QString &name)
{
    static const QHash<QString, QEasingCurve::Type> curves{
        {QStringLiteral("Linear"), QEasingCurve::Linear},
        {QStringLiteral("Cubic"), QEasingCurve::OutCubic},
        {QStringLiteral("Back"), QEasingCurve::OutBack},
        {QStringLiteral("Bounce"), QEasingCurve::OutBounce},
        {QStringLiteral("Circular"), QEasingCurve::OutCirc},
        {QStringLiteral("Elastic"), QEasingCurve::OutElastic},
        {QStringLiteral("Exponential"), QEasingCurve::OutExpo},
        {QStringLiteral("Quadratic"), QEasingCurve::OutQuad},
        {QStringLiteral("Quartic"), QEasingCurve::OutQuart},
        {QStringLiteral("Quintic"), QEasingCurve::OutQuint},
        {QStringLiteral("Sinusoidal"), QEasingCurve::OutSine},
    };
    const auto it = curves.constFind(name);
    if (it == curves.cend())
        return std::nullopt;
    return *it;
}

FloatAnimation::FloatAnimation(QObject *parent) : QObject(parent)
{
    // Inverse: the value runs from the stop value back to the start value.
    m_animation.setStartValue(m_stop);
    m_animation.setEndValue(m_start);
    m_animation.setLoopCount(m_loop ? -1 : 1);
    m_animation.setEasingCurve(QEasingCurve::OutCirc);
    setDuration(m_duration);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { emit valueChanged(m_property, value.toDouble()); });
}

void FloatAnimation::setDuration(double seconds)
{
    m_duration = seconds;
    m_animation.setDuration(std::max(1, int(std::lround(seconds * 1000))));
}

bool FloatAnimation::setInterpolation(const QString &name)
{
    const auto curve = interpolationCurve(name);
    if (!curve)
        return false;
    m_interpolation = name;
    m_animation.setEasingCurve(*curve);
    return true;
}

void FloatAnimation::setEnabled(bool on)
{
    m_enabled = on;
    m_animation.stop();
    if (on)
        m_animation.start();
}

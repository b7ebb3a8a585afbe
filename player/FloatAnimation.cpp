// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/FloatAnimation.h"

#include <QHash>

#include <cmath>
#include <utility>

// Looks the name up in a table built once, so lookups are exact and case-sensitive. "Linear" maps
// to Linear and each other name to the "Out" form of its curve. An unknown name gives nothing,
// which lets callers keep the curve they had.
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
    // Fills in the range before anything else, so the inner animation starts from the defaults:
    // inverse, so from 360 down to 0, looping without end.
    applyRange();
    // OutCirc is the curve of the default name "Circular", so easing() and interpolation() agree
    // from the start.
    m_animation.setEasingCurve(QEasingCurve::OutCirc);
    // Converts the default 5 seconds into the inner animation's 5000 ms.
    setDuration(m_duration);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animation.state() == QAbstractAnimation::Stopped)
            return; // the last value of a stop, after the property was let go
        // Records the property on every value it sends. release() can then name the property that
        // was really moved. A property that was set but never animated is never reported as
        // released.
        m_driven = m_property;
        emit valueChanged(m_property, value.toDouble());
    });
}

void FloatAnimation::setPropertyName(const QString &name)
{
    // Only a different name lets go, so setting the same name again keeps the record of what is
    // driven. The release comes before m_property changes, so released() carries the old name.
    if (name != m_property)
        release();
    m_property = name;
}

void FloatAnimation::stop()
{
    // Stops first, so any value that comes afterwards meets the Stopped guard in the constructor's
    // handler. That makes released() the last signal for the property.
    m_animation.stop();
    release();
}

void FloatAnimation::setPaused(bool paused)
{
    // Only a running animation pauses and only a paused one resumes. A stopped animation stays
    // stopped either way, so unpausing never starts a disabled one.
    if (paused && m_animation.state() == QAbstractAnimation::Running)
        m_animation.pause();
    else if (!paused && m_animation.state() == QAbstractAnimation::Paused)
        m_animation.resume();
}

void FloatAnimation::release()
{
    // m_driven is cleared by the exchange, so a second stop or name change does not announce the
    // same property again.
    if (m_driven.isEmpty())
        return;
    const QString property = std::exchange(m_driven, QString());
    emit released(property);
}

void FloatAnimation::setDuration(double seconds)
{
    m_duration = seconds;
    // The inner animation counts whole milliseconds and never less than one, so valueAt never
    // divides by zero. For example, 2.5 s gives 2500 ms and 0.0004 s gives 1 ms; m_duration keeps
    // the seconds as given.
    m_animation.setDuration(std::max(1, int(std::lround(seconds * 1000))));
}

bool FloatAnimation::setInterpolation(const QString &name)
{
    const auto curve = interpolationCurve(name);
    if (!curve)
        return false;
    // The name is stored only once its curve has been found, so a failed call changes nothing.
    m_interpolation = name;
    m_animation.setEasingCurve(*curve);
    return true;
}

void FloatAnimation::setEnabled(bool on)
{
    m_enabled = on;
    // Stopping first means enabling an animation that is already running restarts it from its
    // start value. Disabling also releases the driven property.
    stop();
    if (on)
        m_animation.start();
}

void FloatAnimation::setStartValue(double value)
{
    m_start = value;
    // Each setter applies the whole range again, so start, end and loop count always match the
    // fields.
    applyRange();
}

void FloatAnimation::setStopValue(double value)
{
    m_stop = value;
    applyRange();
}

void FloatAnimation::setInverse(bool on)
{
    m_inverse = on;
    applyRange();
}

void FloatAnimation::setLoop(bool on)
{
    m_loop = on;
    applyRange();
}

void FloatAnimation::applyRange()
{
    // Inverse: the value runs from the stop value back to the start value.
    m_animation.setStartValue(m_inverse ? m_stop : m_start);
    m_animation.setEndValue(m_inverse ? m_start : m_stop);
    // A loop count of -1 makes the inner animation repeat until it is stopped.
    m_animation.setLoopCount(m_loop ? -1 : 1);
}

double FloatAnimation::valueAt(qint64 elapsedMs) const
{
    // Works from the fields and the curve, not from the inner animation's current time, so it can
    // be asked about any moment.
    const int length = m_animation.duration();
    qint64 t = std::max<qint64>(0, elapsedMs);
    // A negative time counts as 0. For example, with 5000 ms, a loop and 12000 ms elapsed, t is
    // 2000, giving progress 0.4 before easing. Without a loop the time is held at 5000.
    t = m_loop ? t % length : std::min<qint64>(t, length);
    // A finished one-shot animation returns its end value exactly, without going through the
    // curve.
    if (!m_loop && t == length)
        return m_inverse ? m_start : m_stop;
    const double progress = m_animation.easingCurve().valueForProgress(double(t) / length);
    // The default inverse range runs from 360 to 0, so at t = 0 the value is 360.
    const double from = m_inverse ? m_stop : m_start;
    const double to = m_inverse ? m_start : m_stop;
    return from + (to - from) * progress;
}

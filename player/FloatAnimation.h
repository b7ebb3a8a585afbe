// SPDX-License-Identifier: GPL-3.0-or-later
// A looping float animation of a named stage property, with the eleven named interpolations.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariantAnimation>

#include <optional>

// The curve for an interpolation name ("Linear", "Back", ...), in its "Out" form; nothing for
// an unknown name.
std::optional<QEasingCurve::Type> interpolationCurve(const QString &name);

class FloatAnimation : public QObject
{
    Q_OBJECT
public:
    explicit FloatAnimation(QObject *parent = nullptr);

    QString propertyName() const { return m_property; }
    // A running animation lets go of the property it drove so far.
    void setPropertyName(const QString &name);
    double startValue() const { return m_start; }
    void setStartValue(double value);
    double stopValue() const { return m_stop; }
    void setStopValue(double value);
    // Seconds.
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    QString interpolation() const { return m_interpolation; }
    // False (and no change) for an unknown name.
    bool setInterpolation(const QString &name);
    QEasingCurve::Type easing() const { return m_animation.easingCurve().type(); }
    bool inverse() const { return m_inverse; }
    void setInverse(bool on);
    bool loop() const { return m_loop; }
    void setLoop(bool on);
    // The value this long after the start, as the running animation gives it.
    double valueAt(qint64 elapsedMs) const;
    // Enabling starts the animation from its start, disabling stops it.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    void stop();
    // A paused animation keeps its value and goes on from there when resumed.
    void setPaused(bool paused);

signals:
    void valueChanged(const QString &property, double value);
    // The animation no longer drives this property: it was stopped or given another one.
    void released(const QString &property);

private:
    void applyRange();
    void release();

    QVariantAnimation m_animation;
    QString m_property = QStringLiteral("RotationAngle.Y");
    QString m_interpolation = QStringLiteral("Circular");
    double m_start = 0;
    double m_stop = 360;
    double m_duration = 5;
    bool m_inverse = true;
    bool m_loop = true;
    bool m_enabled = false;
    QString m_driven; // the property the animation has moved since it started, if any
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerStage.h"

#include <QHash>

// The property names are mapped once to pointers to the stage's double members. This lets set and
// value share one lookup.
double PlayerStage::*PlayerStage::field(const QString &property)
{
    static const QHash<QString, double PlayerStage::*> fields{
        {QStringLiteral("RotationAngle.X"), &PlayerStage::rotationX},
        {QStringLiteral("RotationAngle.Y"), &PlayerStage::rotationY},
        {QStringLiteral("RotationAngle.Z"), &PlayerStage::rotationZ},
        {QStringLiteral("Position.X"), &PlayerStage::positionX},
        {QStringLiteral("Position.Y"), &PlayerStage::positionY},
        {QStringLiteral("Position.Z"), &PlayerStage::positionZ},
        {QStringLiteral("Scale.X"), &PlayerStage::scaleX},
        {QStringLiteral("Scale.Y"), &PlayerStage::scaleY},
        {QStringLiteral("Scale.Z"), &PlayerStage::scaleZ},
        {QStringLiteral("Height"), &PlayerStage::height},
        {QStringLiteral("Width"), &PlayerStage::width},
    };
    // An unknown name gives a null member pointer, which set and value turn into false and
    // nothing.
    return fields.value(property, nullptr);
}

bool PlayerStage::set(const QString &property, double value)
{
    double PlayerStage::*const f = field(property);
    if (!f)
        return false;
    // Writes through the member pointer into this stage. For example, set("Scale.X", 2) sets
    // scaleX to 2 and leaves every other field alone.
    this->*f = value;
    return true;
}

std::optional<double> PlayerStage::value(const QString &property) const
{
    double PlayerStage::*const f = field(property);
    if (!f)
        return std::nullopt;
    // Reads the same member the setter writes, so a value that was set can always be read back
    // under the same name.
    return this->*f;
}

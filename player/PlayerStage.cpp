// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerStage.h"

#include <QHash>

bool PlayerStage::set(const QString &property, double value)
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
    const auto it = fields.constFind(property);
    if (it == fields.cend())
        return false;
    this->*(*it) = value;
    return true;
}

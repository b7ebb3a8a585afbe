// SPDX-License-Identifier: GPL-3.0-or-later
// The stage that carries the displayed object: a pivot with angles, position, scale and its own
// small size, and the float properties the rotation animation can drive.
#pragma once

#include <QString>

#include <optional>

struct PlayerStage
{
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double positionX = 0, positionY = 0, positionZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    // Only a pivot's size: the object on the stage keeps its own.
    double width = 0.02, height = 0.02;

    // Sets a property by its animation name ("RotationAngle.Y", "Position.X", "Scale.Z",
    // "Height", "Width"); false for any other name.
    bool set(const QString &property, double value);
    // The value of a property by its animation name; none for any other name.
    std::optional<double> value(const QString &property) const;

private:
    static double PlayerStage::*field(const QString &property);
};

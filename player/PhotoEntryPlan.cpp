// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PhotoEntryPlan.h"

#include "player/FloatAnimation.h"

#include <QStringList>

#include <cmath>

namespace PhotoEntryPlan {

int objectCode(const QString &object)
{
    // Indexed by object code.
    static const QStringList names{"Cube",     "Sphere", "Cone", "Rounded Cube",
                                   "Cylinder", "Text",   "Plane"};
    // indexOf gives -1 for any text that is not listed exactly, case included, so no object is
    // marked chosen.
    return int(names.indexOf(object));
}

Plan fromEntry(const PhotoSettings &entry, quint32 lightColour)
{
    Plan plan;
    plan.property = entry.movement;
    // An unknown interpolation name leaves the plan's interpolation empty, so the player keeps its
    // current curve.
    if (interpolationCurve(entry.movement2))
        plan.interpolation = entry.movement2;
    plan.durationSeconds = entry.moveTime;
    plan.effect = entry.tranEffect;
    plan.object = objectCode(entry.object);
    plan.depth = float(entry.depth);
    plan.height = float(entry.height);
    plan.width = float(entry.width);
    // "B" takes the entry's own colour for the background. "L" takes the lights colour the caller
    // passes, not the entry's. Any other code leaves the colours Unchanged, with no valid colour
    // set.
    if (entry.lightCode == QLatin1String("B")) {
        plan.colours = Plan::Colours::Background;
        plan.colour = QColor::fromRgba(entry.color);
    } else if (entry.lightCode == QLatin1String("L")) {
        plan.colours = Plan::Colours::Lights;
        plan.colour = QColor::fromRgba(lightColour);
    }
    // For example, a transition time of 5 s gives a display time of 8000 ms.
    plan.intervalMs = entry.tranTime * 1000 + ExtraIntervalMs;
    return plan;
}

} // namespace PhotoEntryPlan

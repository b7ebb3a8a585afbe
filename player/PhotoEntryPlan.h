// SPDX-License-Identifier: GPL-3.0-or-later
// What a photo entry changes in the player when it is shown in run mode, worked out apart from
// the window so that the rules can be checked on their own.
#pragma once

#include "slideshows/SlideShowStore.h"

#include <QColor>
#include <QString>

#include <optional>

namespace PhotoEntryPlan {

// A photo's display time outside run mode.
constexpr int FreeIntervalMs = 8000;
// Added to an entry's transition time to give its display time.
constexpr int ExtraIntervalMs = 3000;

// Object code for an entry's Object text ("Cube" ... "Text"); -1 for any other text.
int objectCode(const QString &object);

struct Plan
{
    enum class Colours
    {
        Unchanged,
        Background, // white lights, background := colour
        Lights      // lights := colour
    };

    QString property;
    std::optional<QString> interpolation; // only one of the eleven names
    int durationSeconds = 0;
    QString effect;
    int object = -1; // the one object to mark chosen, -1 for none
    float depth = 0, height = 0, width = 0;
    Colours colours = Colours::Unchanged;
    QColor colour;
    int intervalMs = FreeIntervalMs;
};

Plan fromEntry(const PhotoSettings &entry, quint32 lightColour);

} // namespace PhotoEntryPlan

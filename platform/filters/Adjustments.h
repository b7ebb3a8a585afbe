// SPDX-License-Identifier: GPL-3.0-or-later
// The picture adjustments: contrast and brightness, hue rotation, sharpening.
#pragma once

#include "platform/filters/FilterBase.h"

#include <memory>
#include <span>

namespace corvano::filters {

struct AdjustmentEntry
{
    const char *name;
    const char *category;
    FilterDescription (*describe)();
    std::unique_ptr<Filter> (*make)();
};

std::span<const AdjustmentEntry> adjustments();

} // namespace corvano::filters

// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlaylistStep.h"

namespace PlaylistStep {

int slotFor(Step step, int nextSlot, int count)
{
    if (count <= 0)
        return -1;
    const auto ring = [count](int slot) { return ((slot % count) + count) % count; };
    switch (step) {
    case Step::Next:
        return ring(nextSlot);
    case Step::Previous:
        return ring(nextSlot - 2); // the photo on show is the one before nextSlot
    case Step::First:
        return 0;
    case Step::Last:
        return count - 1;
    }
    return -1;
}

} // namespace PlaylistStep

// SPDX-License-Identifier: GPL-3.0-or-later
// Where the player's keys send the photo timer in the playlist.
#pragma once

namespace PlaylistStep {

enum class Step
{
    Next,
    Previous,
    First,
    Last
};

// The slot to show for a step, given the slot the photo timer takes next (the one after the
// photo on show) and the number of photos; the playlist is a ring. -1 without photos.
int slotFor(Step step, int nextSlot, int count);

} // namespace PlaylistStep

// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/MusicSequence.h"

int MusicSequence::due(int musicCount, int played, bool playing)
{
    // Nothing is due while a file plays, for an empty list, or once the played count reaches the
    // end, so the list plays only once.
    if (musicCount <= 0 || playing || played < 0 || played >= musicCount)
        return -1;
    return played;
}

int MusicSequence::afterAttempt(int played, bool opened)
{
    // If a file fails three times, the first two failures return the same slot and the third moves
    // on and clears the count.
    if (opened || ++m_failures >= Attempts) {
        m_failures = 0;
        return played + 1;
    }
    return played;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Which music file the music timer starts: the list is played once, one file after another.
// A file that cannot be opened is tried again at the next ticks, but only a few times, so that a
// broken file cannot hold up the rest of the list for ever.
#pragma once

class MusicSequence
{
public:
    static constexpr int Attempts = 3;

    // The slot to start at this tick, or -1 when nothing is due.
    static int due(int musicCount, int played, bool playing);
    // The played count after an attempt at slot `played`.
    int afterAttempt(int played, bool opened);
    // Forgets earlier failures, for a new list.
    void reset() { m_failures = 0; }

private:
    int m_failures = 0;
};

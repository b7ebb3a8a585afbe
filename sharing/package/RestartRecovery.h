// SPDX-License-Identifier: GPL-3.0-or-later
// What the start does about the work an earlier run of the program left half done when it was
// killed or crashed: imports cut short are taken back, unfinished table saves removed, and the
// person is told what was found.
#pragma once

#include "sharing/package/PackageImport.h"

#include <QString>

class Table;

struct RestartRecovery
{
    PackageImport::Recovered imports;
    int saves = 0;   // unfinished table saves removed
    int streams = 0; // half received streams removed (the link's inbox counts them)

    // Takes back the imports an earlier run did not finish in rootPath, checking the files they
    // placed against the slide show tables, and removes its unfinished table saves.
    static RestartRecovery run(const QString &rootPath, Table &photos, Table &music);
    // The status line's words on it; empty when nothing was left.
    QString note() const;
};

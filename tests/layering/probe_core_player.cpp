// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_core: the main window meets the player only through the session.
#include "player/CorvanoM.h"

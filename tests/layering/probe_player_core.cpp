// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_player: the player meets the main window only through the session.
#include "core/CorvanoProM.h"

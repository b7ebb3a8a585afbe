// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_platform: the platform layers see nothing above platform/.
#include "slideshows/Playlist.h"

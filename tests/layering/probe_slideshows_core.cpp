// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_slideshows: the slide show logic does not see the main window.
#include "core/CorvanoProM.h"

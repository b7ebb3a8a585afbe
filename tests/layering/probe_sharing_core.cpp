// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_sharing: the share session does not see the main window.
#include "core/CorvanoProM.h"

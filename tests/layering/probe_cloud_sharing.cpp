// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_cloud: the cloud connector sees no window and no sharing logic.
#include "sharing/ShareSession.h"

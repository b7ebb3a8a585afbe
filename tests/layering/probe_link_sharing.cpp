// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_link: the link's transport sees nothing of the sharing logic.
#include "sharing/TetheringManager.h"

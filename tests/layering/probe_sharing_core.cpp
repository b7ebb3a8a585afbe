// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_sharing: the sharing logic sees no window.
#include "core/CorvanoProM.h"

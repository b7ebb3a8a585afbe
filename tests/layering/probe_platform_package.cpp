// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_platform: the zip layer does not see the package built on it.
#include "sharing/package/TransferPackage.h"

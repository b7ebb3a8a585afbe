// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_package: the transfer package does not see the main window.
#include "core/CorvanoProM.h"

// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_help: the help windows do not see the main window.
#include "core/CorvanoProM.h"

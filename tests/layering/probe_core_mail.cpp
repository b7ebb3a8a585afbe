// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_core: the main window does not see the setup window.
#include "mail/EMailSetup.h"

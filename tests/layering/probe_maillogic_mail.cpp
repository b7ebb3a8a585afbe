// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_maillogic: the mail logic does not see the windows.
#include "mail/EMailSetup.h"

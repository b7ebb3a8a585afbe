// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_maillogic: the receiving session sees the mail transport.
#include "platform/mailwire/Pop3Client.h"

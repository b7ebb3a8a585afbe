// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_mailwire: the mail transport does not see the receiving session.
#include "mail/MailReceiver.h"

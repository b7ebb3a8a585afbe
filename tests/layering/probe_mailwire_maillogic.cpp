// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_mailwire: the mail transport does not see the mail sessions.
#include "mail/MailSender.h"

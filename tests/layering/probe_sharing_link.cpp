// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_sharing: the sharing logic builds on the link's transport.
#include "platform/link/LinkConnection.h"

// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_platform: the platform layers see nothing of the cloud connector.
#include "cloud/GooglePhotos.h"

// SPDX-License-Identifier: GPL-3.0-or-later
// The link's settings as Settings.ini in the root folder gives them.
#pragma once

#include "platform/link/LinkSettings.h"

#include <QString>

// Discovery port and targets, stream limits; the key folder is the root folder.
LinkSettings readLinkSettings(const QString &rootPath);
// The password every peer proves; the settings file's default when the file says nothing.
QString readLinkPassword(const QString &rootPath);

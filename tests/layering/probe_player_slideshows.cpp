// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as corvano_player: includes that run downward, to the slide show session and to a
// layer the player links privately, build.
#include "platform/scene3d/PlayerScene.h"
#include "slideshows/SlideShowSession.h"

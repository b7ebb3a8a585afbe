// SPDX-License-Identifier: GPL-3.0-or-later
// GMime's start counts calls without a lock: the parser (on the receiving thread) and the
// composer (on a sending thread) must share one start.
#pragma once

void initGMimeOnce();

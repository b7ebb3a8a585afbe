// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>

// A test that cannot run on this machine fails: CI must never count a test that did not run as
// passed. A developer who knows what is missing opts out with CORVANO_ALLOW_SKIPS=1.
#define CORVANO_REQUIRE(condition, reason)                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (qEnvironmentVariableIsSet("CORVANO_ALLOW_SKIPS"))                                  \
                QSKIP(reason);                                                                     \
            QFAIL(reason " (set CORVANO_ALLOW_SKIPS=1 to skip it)");                               \
        }                                                                                          \
    } while (false)

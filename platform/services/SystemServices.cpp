// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/SystemServices.h"

#include <QDesktopServices>
#include <QRandomGenerator>

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class SystemRandom final : public RandomSource
{
public:
    // bounded excludes its bound, hence the +1. upTo(5) gives 0 to 5 inclusive.
    int upTo(int highest) override { return QRandomGenerator::global()->bounded(highest + 1); }
};

class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

SystemClock g_systemClock;
SystemRandom g_systemRandom;
DesktopUrlOpener g_desktopOpener;
// These three pointers are null unless a replacement was installed; the accessors then use the
// system objects above.
Clock *g_clock = nullptr;
RandomSource *g_random = nullptr;
UrlOpener *g_opener = nullptr;

} // namespace

Clock &appClock()
{
    return g_clock ? *g_clock : static_cast<Clock &>(g_systemClock);
}

RandomSource &appRandom()
{
    return g_random ? *g_random : static_cast<RandomSource &>(g_systemRandom);
}

UrlOpener &appUrlOpener()
{
    // Returns the installed replacement, or the object that opens addresses through
    // QDesktopServices.
    return g_opener ? *g_opener : static_cast<UrlOpener &>(g_desktopOpener);
}

void setAppClock(Clock *replacement)
{
    // The pointer is not owned and must stay valid until it is replaced or reset with nullptr.
    g_clock = replacement;
}

void setAppRandom(RandomSource *replacement)
{
    g_random = replacement;
}

void setAppUrlOpener(UrlOpener *replacement)
{
    g_opener = replacement;
}

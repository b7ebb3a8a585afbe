// SPDX-License-Identifier: GPL-3.0-or-later
// The clock, the random source and the opening of web addresses, replaceable by tests.
#pragma once

#include <QDateTime>
#include <QUrl>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // A whole number from 0 to highest, both included.
    virtual int upTo(int highest) = 0;
};

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

Clock &appClock();
RandomSource &appRandom();
UrlOpener &appUrlOpener();

// Install a replacement (tests); nullptr restores the real one.
void setAppClock(Clock *replacement);
void setAppRandom(RandomSource *replacement);
void setAppUrlOpener(UrlOpener *replacement);

// SPDX-License-Identifier: GPL-3.0-or-later
// Text routines every part of the program uses: the date stamp and the last position of a
// character.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

// Year, two-digit month, two-digit day, then hour, minute and second without leading zeros,
// no separators: 2016-01-05 09:07:03 gives "20160105973".
QString FlopDate(const QDateTime &pDate);

// 1-based position of the last WrkChar in WrkString (exact comparison), -1 when it does not occur.
int InStrRev(const QString &WrkString, QChar WrkChar);

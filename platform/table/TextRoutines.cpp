// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextRoutines.h"

// The year is not padded either, so year 999 gives three digits.
QString FlopDate(const QDateTime &pDate)
{
    const QDate date = pDate.date();
    const QTime time = pDate.time();
    return QString::number(date.year()) +
           QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) +
           QString::number(time.hour()) + QString::number(time.minute()) +
           QString::number(time.second());
}

int InStrRev(const QString &WrkString, QChar WrkChar)
{
    // Scans from the end and returns the first hit plus one. For example, '/' in "a/b/c" is found
    // at 3, giving 4.
    for (qsizetype i = WrkString.size() - 1; i >= 0; --i) {
        if (WrkString.at(i) == WrkChar)
            return int(i + 1);
    }
    return -1;
}

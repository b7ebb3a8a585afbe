// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/PasswordScrambler.h"

namespace {

// Fixed once: EMailCfg.cds files written with these orders are read only with them.
constexpr char kPlainOrder[] = "!#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                               "abcdefghijklmnopqrstuvwxyz{|}~";
// Slot i of this order stands for slot i of kPlainOrder; UnConvertPassword restores a password
// only while both orders hold 92 distinct characters.
constexpr char kScrambledOrder[] = "u:ZS9?IvLU6}Vjb.[NW\\;z{TY@4|JAD>cR(7hBro]-HFea5<%iCMxglk/Q!`"
                                   "pm8,Xq3+E&dts0*#)1wK=O$2y^n_f~PG";
// Each order is 92 characters plus the terminating NUL, one character for each array slot from 1
// to 92.
static_assert(sizeof(kPlainOrder) == 93 && sizeof(kScrambledOrder) == 93);

QString substitute(const QString &text, const std::array<QChar, 93> &from,
                   const std::array<QChar, 93> &to)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // This is a linear search over slots 1 to 92. A character found nowhere, such as a space,
        // adds nothing, so "a b" converts to two characters.
        for (int i = 1; i <= 92; ++i) {
            if (from[i] == c) {
                result.append(to[i]);
                break;
            }
        }
    }
    return result;
}

} // namespace

PasswordTables::PasswordTables()
{
    InitPasswordTables();
}

void PasswordTables::InitPasswordTables()
{
    // Slot i takes the order's character i - 1; slot 0 is never written.
    for (int i = 1; i <= 92; ++i) {
        ALPHA_ARR[i] = QLatin1Char(kPlainOrder[i - 1]);
        ALPHCNV_ARR[i] = QLatin1Char(kScrambledOrder[i - 1]);
    }
}

QString PasswordTables::ConvertPassword(const QString &WrkPass) const
{
    return substitute(WrkPass, ALPHA_ARR, ALPHCNV_ARR);
}

QString PasswordTables::UnConvertPassword(const QString &WrkPass) const
{
    return substitute(WrkPass, ALPHCNV_ARR, ALPHA_ARR);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The substitution that keeps mail passwords out of plain sight in EMailCfg.cds. It hides a
// password from a casual look at the file only: anyone with this program or its source reads it
// back, so it is no protection against someone who can read the file.
#pragma once

#include <QChar>
#include <QString>

#include <array>

class PasswordTables
{
public:
    // Filled on construction; InitPasswordTables fills them again with the same orders.
    PasswordTables();

    void InitPasswordTables();
    // Each character found in ALPHA_ARR becomes the character in the same slot of ALPHCNV_ARR;
    // a character in neither alphabet is dropped.
    QString ConvertPassword(const QString &WrkPass) const;
    QString UnConvertPassword(const QString &WrkPass) const;

    // Slots 1 to 92: every printable ASCII character but the space, '"' and '\'', each once.
    // Slot 0 stays empty. Changing either order makes stored passwords unreadable.
    std::array<QChar, 93> ALPHA_ARR{};
    std::array<QChar, 93> ALPHCNV_ARR{};
};

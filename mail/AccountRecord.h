// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of one mail account record of EMailCfg.cds that need no window: the values a new
// account starts with, what every post adds, the SMTP server guessed from the POP server, and
// the account settings message sent to a peer.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class PasswordTables;
class Table;

namespace AccountRecord {

QString tableFileName(const QString &rootPath);

// POPPort 110, SMTPPort 25, SMTPType "Simple Login".
void setNewRecordValues(Table &table);

// Throws TableError naming the field when a password, once scrambled, is longer than its
// field. The message never holds the password.
void checkPasswordsFit(const PasswordTables &tables, const QString &popPassword,
                       const QString &smtpPassword);

// What every post of an account adds: each password that is not blank, scrambled, into its
// field (a blank one leaves the stored password alone), and LastUpdated.
void applyBeforePost(Table &table, const PasswordTables &tables, const QString &popPassword,
                     const QString &smtpPassword, const QDateTime &now);

// The date and time in the system's short date and long time format, made to fit LastUpdated:
// without the time zone when that is too long, else as an ISO stamp.
QString lastUpdatedText(const QDateTime &now);

// The SMTP server named like the POP server with its first "pop" (lower case) turned into
// "smtp"; nothing when the name holds no "pop".
std::optional<QString> derivedSmtpServer(const QString &popServer);

// A port typed as text, or fallback when the text is not a whole number.
int portOr(const QString &text, int fallback);

// The marker "|##|" and the eleven settings of the current record, one a line; passwords as
// stored (scrambled), no LastUpdated.
QStringList accountSettingsLines(const Table &table);
// The lines as one 8-bit text, each ended by CR LF, without a byte-order mark.
QByteArray accountSettingsStream(const QStringList &lines);

} // namespace AccountRecord

// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/AccountRecord.h"

#include "mail/PasswordScrambler.h"
#include "platform/table/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace AccountRecord {

namespace {

// These are the field widths, in characters, of the scrambled passwords and of LastUpdated, which
// values must fit before they are posted.
constexpr int kPasswordWidth = 20;
constexpr int kLastUpdatedWidth = 24;

// The messages are translated under the "AccountRecord" context, since the namespace has no
// QObject to supply tr.
QString tr(const char *text)
{
    return QCoreApplication::translate("AccountRecord", text);
}

} // namespace

QString tableFileName(const QString &rootPath)
{
    return QDir(rootPath).filePath(QStringLiteral("EMailCfg.cds"));
}

void setNewRecordValues(Table &table)
{
    table.setField(QStringLiteral("POPPort"), 110);
    table.setField(QStringLiteral("SMTPPort"), 25);
    table.setField(QStringLiteral("SMTPType"), QStringLiteral("Simple Login"));
}

void checkPasswordsFit(const PasswordTables &tables, const QString &popPassword,
                       const QString &smtpPassword)
{
    const auto check = [&tables](const QString &password, const QString &field) {
        // The scrambled form is measured because that is what the field holds. A blank password is
        // checked too and passes only if its scrambled form fits.
        if (tables.ConvertPassword(password).size() > kPasswordWidth)
            throw TableError(tr("The password is too long for the field \"%1\": at most %2 "
                                "characters fit.")
                                 .arg(field)
                                 .arg(kPasswordWidth));
    };
    check(popPassword, QStringLiteral("POPPassword"));
    check(smtpPassword, QStringLiteral("SMTPPassword"));
}

void applyBeforePost(Table &table, const PasswordTables &tables, const QString &popPassword,
                     const QString &smtpPassword, const QDateTime &now)
{
    // Both checks come first, so a password that is too long throws before any field of the record
    // has been changed.
    checkPasswordsFit(tables, popPassword, smtpPassword);
    // A password of only blanks counts as blank and leaves the stored password unchanged.
    if (!popPassword.trimmed().isEmpty())
        table.setField(QStringLiteral("POPPassword"), tables.ConvertPassword(popPassword));
    if (!smtpPassword.trimmed().isEmpty())
        table.setField(QStringLiteral("SMTPPassword"), tables.ConvertPassword(smtpPassword));
    table.setField(QStringLiteral("LastUpdated"), lastUpdatedText(now));
}

QString lastUpdatedText(const QDateTime &now)
{
    const QLocale locale;
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    QString text = date + QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    // Three forms are tried in turn, each only when the one before exceeds 24 characters. The
    // last, "yyyy-MM-dd HH:mm:ss", is always 19 characters and so always fits.
    if (text.size() <= kLastUpdatedWidth)
        return text;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the time-zone field from the format, and trimmed() removes the
    // blank it leaves. For example, "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    text = date + QLatin1Char(' ') + locale.toString(now.time(), format.trimmed());
    if (text.size() <= kLastUpdatedWidth)
        return text;
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QString> derivedSmtpServer(const QString &popServer)
{
    // Only the first lower-case "pop" is replaced. For example, "mail.pop3.net" has "pop" at 5,
    // giving "mail." + "smtp" + "3.net", while "POP.host" gives nothing.
    const qsizetype at = popServer.indexOf(QLatin1String("pop"), 0, Qt::CaseSensitive);
    if (at < 0)
        return std::nullopt;
    return popServer.left(at) + QLatin1String("smtp") + popServer.mid(at + 3);
}

int portOr(const QString &text, int fallback)
{
    bool ok = false;
    // The text is trimmed and read in base 10, so " 25 " gives 25, while "" or "25a" gives
    // fallback.
    const int port = text.trimmed().toInt(&ok, 10);
    return ok ? port : fallback;
}

QStringList accountSettingsLines(const Table &table)
{
    // The lines carry no field names, so the marker followed by this fixed order of eleven fields
    // is all that says which line is which field.
    QStringList lines{QStringLiteral("|##|")};
    for (const char *name :
         {"AccountName", "POPServer", "POPPort", "POPAccount", "POPPassword", "EMailAddress",
          "SMTPServer", "SMTPPort", "SMTPType", "SMTPAccount", "SMTPPassword"}) {
        const QVariant value = table.field(QString::fromLatin1(name));
        // A null field still takes an empty line, so later fields keep their places. A field that
        // is not text, such as a port, is written as a whole number, for example "110".
        if (value.isNull())
            lines.append(QString());
        else if (value.typeId() == QMetaType::QString)
            lines.append(value.toString());
        else
            lines.append(QString::number(value.toLongLong()));
    }
    return lines;
}

QByteArray accountSettingsStream(const QStringList &lines)
{
    QByteArray stream;
    for (const QString &line : lines)
        stream += line.toLatin1() + "\r\n";
    return stream;
}

} // namespace AccountRecord

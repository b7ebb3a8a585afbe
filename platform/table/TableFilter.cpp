// SPDX-License-Identifier: GPL-3.0-or-later
// The one filter form the table understands: [Field] = 'text', a quote inside the text doubled.
// Anything else is refused; the text is never handed to SQL or any other interpreter.
#include "TableInternal.h"

namespace tablestore {

namespace {

// Throws a TableError whose message quotes the whole filter text, the reason and the one accepted
// form; it never returns, so each check below ends parsing on failure.
[[noreturn]] void refuseFilter(const QString &text, const QString &why)
{
    throw TableError(QStringLiteral("The filter \"%1\" is not understood: %2. A filter must read "
                                    "[Field] = 'text', with any quote inside the text doubled.")
                         .arg(text, why));
}

// Skips only spaces and tabs, stopping at the end of the string, so afterwards i is at most
// s.size(); a newline counts as an unexpected character for the checks that follow.
void skipBlanks(const QString &s, qsizetype &i)
{
    while (i < s.size() && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
        ++i;
}

} // namespace

std::optional<FilterExpr> parseFilter(const QString &text, const QList<FieldDef> &fields,
                                      const std::function<int(const QString &)> &fieldIndex)
{
    // Text of whitespace alone, newlines included, means no filter at all rather than an error.
    if (text.trimmed().isEmpty())
        return std::nullopt;

    qsizetype i = 0;
    skipBlanks(text, i);
    if (i >= text.size() || text.at(i) != QLatin1Char('['))
        refuseFilter(text, QStringLiteral("it does not start with a field name in brackets"));
    // The name runs to the first ']' after the '[', so a field name cannot hold ']': "[a]b] = 'x'"
    // reads the name "a" and then fails because 'b' is not "=".
    const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
    if (close < 0)
        refuseFilter(text, QStringLiteral("the field name has no closing bracket"));
    const QString name = text.mid(i + 1, close - i - 1);
    // The callback decides which names exist; any negative result is taken as an unknown field.
    const int field = fieldIndex(name);
    if (field < 0)
        refuseFilter(text, QStringLiteral("there is no field \"%1\"").arg(name));
    i = close + 1;

    skipBlanks(text, i);
    if (i >= text.size() || text.at(i) != QLatin1Char('='))
        refuseFilter(text, QStringLiteral("the field is not followed by \"=\""));
    ++i;
    skipBlanks(text, i);
    if (i >= text.size() || text.at(i) != QLatin1Char('\''))
        refuseFilter(text, QStringLiteral("the value is not a quoted text"));
    ++i;

    // Copies characters up to the first quote that is not doubled: 'it''s' gives the value it's.
    // Reaching the end without such a quote leaves closed false.
    QString value;
    bool closed = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            // A quote followed by another quote is one literal quote, so 'abc'' never closes: its
            // last two quotes are the text's own quote.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
                value += c;
                i += 2;
                continue;
            }
            closed = true;
            ++i;
            break;
        }
        value += c;
        ++i;
    }
    if (!closed)
        refuseFilter(text, QStringLiteral("the quoted text is not closed"));
    skipBlanks(text, i);
    // Only spaces and tabs may follow the closing quote.
    if (i != text.size())
        refuseFilter(text, QStringLiteral("there is more after the quoted text"));

    FilterExpr expr;
    expr.field = field;
    // String fields keep the text unchanged; other types go through convertForField, and any
    // TableError it throws becomes the reason in the filter's own refusal.
    try {
        // A text longer than the field cannot match anything, but it is a well-formed filter.
        expr.value = fields.at(field).type == FieldType::String
                         ? QVariant(value)
                         : convertForField(fields.at(field), value);
    } catch (const TableError &e) {
        refuseFilter(text, e.message());
    }
    return expr;
}

} // namespace tablestore

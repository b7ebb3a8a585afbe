// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion of loosely typed values to a field's stored form, and their comparison.
#include "TableInternal.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace tablestore {

namespace {

// Only the first 80 characters of the value's text go into the message, so a huge value cannot
// swell the error.
[[noreturn]] void refuse(const FieldDef &def, const QVariant &value, const QString &why)
{
    throw TableError(QStringLiteral("Cannot store the value \"%1\" in the field \"%2\": %3.")
                         .arg(value.toString().left(80), def.name, why));
}

// Bool is not in this list, so each caller decides about bools itself: toInteger and the Boolean
// case take them, while the Float case refuses them.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

// Accepts any integral type, bool, whole finite doubles in range, and decimal text with
// surrounding whitespace allowed; anything else is refused.
qint64 toInteger(const FieldDef &def, const QVariant &value)
{
    const int id = value.metaType().id();
    // Unsigned 64-bit values are checked before the cast, because a value above the qint64 maximum
    // would otherwise wrap to a negative number.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            refuse(def, value, QStringLiteral("the number is out of range"));
        return qint64(u);
    }
    if (isIntegral(id))
        return value.toLongLong();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d)
            refuse(def, value, QStringLiteral("it is not a whole number"));
        // 2^63 itself is refused, since it does not fit qint64. For example, 9223372036854775807
        // held as a double rounds up to 2^63 and is refused.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            refuse(def, value, QStringLiteral("the number is out of range"));
        return qint64(d);
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            refuse(def, value, QStringLiteral("it is not a whole number"));
        return n;
    }
    refuse(def, value, QStringLiteral("it is not a whole number"));
}

} // namespace

// Values outside the enum fall through to "unknown".
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc:
        return QStringLiteral("autoinc");
    case FieldType::String:
        return QStringLiteral("string");
    case FieldType::Int16:
        return QStringLiteral("int16");
    case FieldType::Int32:
        return QStringLiteral("int32");
    case FieldType::Int64:
        return QStringLiteral("int64");
    case FieldType::Float:
        return QStringLiteral("float");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::DateTime:
        return QStringLiteral("datetime");
    }
    return QStringLiteral("unknown");
}

QVariant convertForField(const FieldDef &def, const QVariant &value)
{
    // A null or invalid value is stored as null for every field type, before any type check.
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.metaType().id();
    switch (def.type) {
    case FieldType::String: {
        if (!value.canConvert<QString>())
            refuse(def, value, QStringLiteral("it is not text"));
        QString text = value.toString();
        // Date-times become ISO text with milliseconds rather than taking QVariant's own string
        // conversion.
        if (id == QMetaType::QDateTime)
            text = value.toDateTime().toString(Qt::ISODateWithMs);
        // Length is counted in code points, not UTF-16 units. For example, "a😀b" is 4 units but 3
        // characters, so it fits a field of size 3; a size of 0 or less sets no limit.
        const qsizetype length = text.toUcs4().size();
        if (def.size > 0 && length > def.size)
            throw TableError(
                QStringLiteral("The text \"%1\" is too long for the field \"%2\": at most %3 "
                               "characters fit, the text has %4.")
                    .arg(text.left(80), def.name)
                    .arg(def.size)
                    .arg(length));
        return text;
    }
    case FieldType::AutoInc:
    case FieldType::Int32:
    case FieldType::Int16: {
        const qint64 n = toInteger(def, value);
        // AutoInc shares the Int32 range, and all three types are stored as int. An Int16 field
        // takes -32768 to 32767, so 40000 is refused with those bounds in the message.
        const qint64 lo = def.type == FieldType::Int16 ? std::numeric_limits<qint16>::min()
                                                       : std::numeric_limits<qint32>::min();
        const qint64 hi = def.type == FieldType::Int16 ? std::numeric_limits<qint16>::max()
                                                       : std::numeric_limits<qint32>::max();
        if (n < lo || n > hi)
            refuse(def, value, QStringLiteral("the number is outside %1 to %2").arg(lo).arg(hi));
        return QVariant(int(n));
    }
    case FieldType::Int64:
        return QVariant(qlonglong(toInteger(def, value)));
    case FieldType::Float: {
        bool ok = false;
        double d = 0;
        // Text is parsed after trimming; numbers of any integral or floating type are taken as
        // they are. For any other type, bool included, ok stays false and the value is refused.
        if (id == QMetaType::QString)
            d = value.toString().trimmed().toDouble(&ok);
        else if (isIntegral(id) || id == QMetaType::Double || id == QMetaType::Float)
            d = value.toDouble(&ok);
        if (!ok)
            refuse(def, value, QStringLiteral("it is not a number"));
        // Infinity and NaN are refused, so stored floats are always finite.
        if (!std::isfinite(d))
            refuse(def, value, QStringLiteral("it is not a finite number"));
        return QVariant(d);
    }
    case FieldType::Boolean: {
        if (id == QMetaType::Bool)
            return QVariant(value.toBool());
        // Any non-zero integer is true.
        if (isIntegral(id))
            return QVariant(value.toLongLong() != 0);
        if (id == QMetaType::QString) {
            // Matching ignores case and surrounding whitespace, so " TRUE " is true; other text
            // such as "yes" is refused.
            const QString t = value.toString().trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return QVariant(true);
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return QVariant(false);
        }
        refuse(def, value, QStringLiteral("it is not true or false"));
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // An invalid date-time or date becomes null instead of being refused.
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        if (id == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isValid() ? QVariant(date.startOfDay()) : QVariant();
        }
        if (id == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            // Blank text is a null date-time, not an error.
            if (t.isEmpty())
                return {};
            // The millisecond ISO form is tried first and the plain ISO form second.
            QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(t, Qt::ISODate);
            if (dt.isValid())
                return QVariant(dt);
        }
        refuse(def, value, QStringLiteral("it is not a date and time"));
    }
    }
    // Reached only for a field type outside the enum's values.
    refuse(def, value, QStringLiteral("the field type is unknown"));
}

int compareValues(FieldType type, const QVariant &a, const QVariant &b)
{
    // Only invalid variants count as null here. Nulls sort before every value, and two nulls are
    // equal.
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::String: {
        // Sorting compares often; look at stored text in place instead of copying it out.
        const int c =
            a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString
                ? QString::compare(*static_cast<const QString *>(a.constData()),
                                   *static_cast<const QString *>(b.constData()), Qt::CaseSensitive)
                : QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        // The result of QString::compare is reduced to -1, 0 or 1 so that every type returns the
        // same range.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case FieldType::AutoInc:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64: {
        // All integer types are compared as 64-bit values.
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Boolean: {
        const int x = a.toBool(), y = b.toBool();
        // false sorts before true; the difference of 0 and 1 already lies in -1..1.
        return x - y;
    }
    case FieldType::DateTime: {
        // Comparing milliseconds since the epoch makes the same instant equal even when the two
        // values carry different time zones.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

} // namespace tablestore

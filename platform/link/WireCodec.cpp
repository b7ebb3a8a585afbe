// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/WireCodec.h"

#include <QStringDecoder>

bool isCleanWireText(QByteArrayView utf8, qsizetype maxBytes)
{
    // The size check comes before decoding, so an overlong input is refused without being decoded.
    if (utf8.size() > maxBytes)
        return false;
    // A stateless decoder carries nothing over between calls. hasError reports both invalid and
    // truncated UTF-8 sequences.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return false;
    // The check runs on decoded UTF-16 units, so tab (0x09) and the byte-order mark 0xfeff are
    // refused as well.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029 || u == 0xfeff)
            return false;
    }
    return true;
}

// The first byte is the most significant. For example, bytes 0x01 0x02 give 0x0102 = 258. With
// size above 8, the leading bytes are shifted out.
quint64 readBigEndian(const char *data, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data[i]);
    return value;
}

void WireWriter::u16(quint16 value)
{
    u8(quint8(value >> 8));
    u8(quint8(value));
}

void WireWriter::u32(quint32 value)
{
    u16(quint16(value >> 16));
    u16(quint16(value));
}

void WireWriter::u64(quint64 value)
{
    u32(quint32(value >> 32));
    u32(quint32(value));
}

void WireWriter::text(const QString &value)
{
    // The UTF-8 form is cut to 65535 bytes, so the u16 prefix always equals the number of bytes
    // that follow.
    const QByteArray utf8 = value.toUtf8().left(0xffff);
    u16(quint16(utf8.size()));
    bytes(utf8);
}

bool WireReader::u8(quint8 &value)
{
    // Each reader checks the bytes that remain before touching them. A refused read leaves the
    // position where it was.
    if (m_data.size() - m_pos < 1)
        return false;
    value = quint8(m_data[m_pos++]);
    return true;
}

bool WireReader::u16(quint16 &value)
{
    if (m_data.size() - m_pos < 2)
        return false;
    value = quint16(readBigEndian(m_data.data() + m_pos, 2));
    m_pos += 2;
    return true;
}

bool WireReader::u32(quint32 &value)
{
    if (m_data.size() - m_pos < 4)
        return false;
    value = quint32(readBigEndian(m_data.data() + m_pos, 4));
    m_pos += 4;
    return true;
}

bool WireReader::u64(quint64 &value)
{
    if (m_data.size() - m_pos < 8)
        return false;
    value = readBigEndian(m_data.data() + m_pos, 8);
    m_pos += 8;
    return true;
}

bool WireReader::bytes(qsizetype count, QByteArray &value)
{
    // A negative count is refused before it can be compared with the remaining size.
    if (count < 0 || m_data.size() - m_pos < count)
        return false;
    value = m_data.sliced(m_pos, count).toByteArray();
    m_pos += count;
    return true;
}

bool WireReader::text(QString &value, qsizetype maxBytes)
{
    quint16 size = 0;
    // The length prefix is checked against maxBytes and the remaining bytes before slicing. If any
    // later check fails, the two length bytes have already been consumed.
    if (!u16(size) || size > maxBytes || m_data.size() - m_pos < size)
        return false;
    const QByteArrayView utf8 = m_data.sliced(m_pos, size);
    if (!isCleanWireText(utf8, maxBytes))
        return false;
    value = QString::fromUtf8(utf8);
    m_pos += size;
    return true;
}

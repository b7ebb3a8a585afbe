// SPDX-License-Identifier: GPL-3.0-or-later
// Big-endian fields and length-prefixed texts, written and read with every bound checked. A text
// on the wire is UTF-8 with no control characters; anything else is refused as a whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Valid UTF-8, at most maxBytes long, no control characters (C0, DEL, C1, line and paragraph
// separators), so that the text can be shown and logged as it is.
bool isCleanWireText(QByteArrayView utf8, qsizetype maxBytes);

class WireWriter
{
public:
    void u8(quint8 value) { m_data.append(char(value)); }
    void u16(quint16 value);
    void u32(quint32 value);
    void u64(quint64 value);
    void bytes(QByteArrayView data) { m_data.append(data.data(), data.size()); }
    // A u16 length and the UTF-8 bytes.
    void text(const QString &value);
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
};

class WireReader
{
public:
    explicit WireReader(QByteArrayView data) : m_data(data) {}
    bool u8(quint8 &value);
    bool u16(quint16 &value);
    bool u32(quint32 &value);
    bool u64(quint64 &value);
    bool bytes(qsizetype count, QByteArray &value);
    // A u16-prefixed text that passes isCleanWireText(maxBytes).
    bool text(QString &value, qsizetype maxBytes);
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

quint64 readBigEndian(const char *data, int size);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream.h"

#include <cstring>

namespace Mission {

void Stream::fail(const QString &reason) const
{
    throw ParseFailure {reason, m_pos};
}

void Stream::failEnd(std::int64_t n) const
{
    fail(QStringLiteral("end of stream reading %1 bytes").arg(n));
}

void Stream::seek(std::int64_t pos)
{
    if (pos < 0 || pos > m_size)
        fail(QStringLiteral("seek to %1 outside the stream").arg(pos));
    alignToByte();
    m_pos = pos;
}

double Stream::readFloat(int width, bool le)
{
    const std::uint64_t bits = readUnsigned(width, le);
    if (width == 4) {
        const auto b = std::uint32_t(bits);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::uint64_t Stream::readBits(int n, bool le)
{
    // Bits are taken from the most significant end of each byte (big-endian order) or
    // from the least significant end (little-endian order), the accumulator wide enough
    // for 64 bits plus a partly used byte.
    const int needed = n - m_bitsLeft;
    if (needed > 0) {
        const int bytes = (needed + 7) / 8;
        need(bytes);
        const auto *p = reinterpret_cast<const unsigned char *>(m_p) + m_pos;
        for (int i = 0; i < bytes; ++i) {
            if (le)
                m_bits |= static_cast<unsigned __int128>(p[i]) << m_bitsLeft;
            else
                m_bits = m_bits << 8 | p[i];
            m_bitsLeft += 8;
        }
        m_pos += bytes;
    }
    const unsigned __int128 mask = (static_cast<unsigned __int128>(1) << n) - 1;
    std::uint64_t result;
    if (le) {
        result = std::uint64_t(m_bits & mask);
        m_bits >>= n;
        m_bitsLeft -= n;
    } else {
        const int shift = m_bitsLeft - n;
        result = std::uint64_t((m_bits >> shift) & mask);
        m_bitsLeft -= n;
        m_bits &= (static_cast<unsigned __int128>(1) << m_bitsLeft) - 1;
    }
    return result;
}

QByteArray Stream::readBytes(std::int64_t n)
{
    alignToByte();
    need(n);
    QByteArray out(m_p + m_pos, n);
    m_pos += n;
    return out;
}

Stream Stream::slice(std::int64_t n)
{
    alignToByte();
    need(n);
    Stream sub(m_owner, m_p + m_pos, n);
    m_pos += n;
    return sub;
}

QByteArray Stream::readToEnd()
{
    alignToByte();
    return readBytes(m_size - m_pos);
}

QByteArray Stream::readTerminated(int terminator, int width, bool include, bool consume,
                                  bool eosError)
{
    alignToByte();
    qsizetype at = -1;
    if (width == 1) {
        const void *found = m_pos < m_size
            ? std::memchr(m_p + m_pos, terminator, std::size_t(m_size - m_pos))
            : nullptr;
        at = found ? static_cast<const char *>(found) - m_p : -1;
    } else {
        const qsizetype end
            = findTerminator(QByteArrayView(m_p + m_pos, m_size - m_pos), terminator, width);
        at = end < 0 ? -1 : m_pos + end;
    }
    if (at < 0) {
        if (eosError)
            fail(QStringLiteral("no terminator %1 before the end of the stream").arg(terminator));
        return readToEnd();
    }
    QByteArray out(m_p + m_pos, at - m_pos + (include ? width : 0));
    m_pos = at + (consume ? width : 0);
    return out;
}

qsizetype findTerminator(QByteArrayView bytes, int terminator, int width)
{
    for (qsizetype i = 0; i + width <= bytes.size(); i += width) {
        qsizetype k = 0;
        while (k < width && static_cast<unsigned char>(bytes[i + k]) == terminator)
            ++k;
        if (k == width)
            return i;
    }
    return -1;
}

} // namespace Mission

// SPDX-License-Identifier: GPL-3.0-or-later
// A stream of bytes being parsed: byte and bit reads, both byte orders and both bit
// orders, seeking for positioned instances. Reads past the end throw EndOfStream.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <memory>

namespace Mission {

struct ParseFailure
{
    QString reason;
    std::int64_t pos = 0;
    bool recorded = false; // already written into the object where it happened
};

class Stream
{
public:
    // The bytes must outlive the stream (a slice of the frame, or bytes it owns).
    explicit Stream(QByteArray bytes)
        : m_owner(std::move(bytes)), m_p(m_owner.constData()), m_size(m_owner.size())
    {
    }

    std::int64_t pos() const { return m_pos; }
    // Bits consumed, for telling whether a read advanced inside a byte.
    std::int64_t bitPos() const { return m_pos * 8 - m_bitsLeft; }
    std::int64_t size() const { return m_size; }
    bool isEof() const { return m_bitsLeft == 0 && m_pos >= m_size; }
    void seek(std::int64_t pos);
    void alignToByte()
    {
        if (m_bitsLeft != 0) {
            m_bitsLeft = 0;
            m_bits = 0;
        }
    }

    std::uint64_t readUnsigned(int width, bool le)
    {
        alignToByte();
        need(width);
        const auto *p = reinterpret_cast<const unsigned char *>(m_p) + m_pos;
        m_pos += width;
        switch (width) {
        case 1:
            return p[0];
        case 2:
            return le ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        case 4:
            return le ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
        case 8:
            return le ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
        default:
            break;
        }
        std::uint64_t v = 0;
        if (le) {
            for (int i = width - 1; i >= 0; --i)
                v = v << 8 | p[i];
        } else {
            for (int i = 0; i < width; ++i)
                v = v << 8 | p[i];
        }
        return v;
    }
    double readFloat(int width, bool le);
    std::uint64_t readBits(int n, bool le);
    QByteArray readBytes(std::int64_t n); // a copy
    // The next n bytes in place: valid while the stream's bytes are.
    QByteArrayView readView(std::int64_t n)
    {
        alignToByte();
        need(n);
        const QByteArrayView view(m_p + m_pos, n);
        m_pos += n;
        return view;
    }
    // The next n bytes as a stream of their own, sharing these bytes.
    Stream slice(std::int64_t n);
    QByteArray readToEnd();
    // Up to the terminator; the terminator included in what is returned or not, left in
    // the stream or not; at the end of the stream, an error only with eosError.
    // width > 1: a terminator of that many bytes, each the given one, at a multiple of width
    // from the current position.
    QByteArray readTerminated(int terminator, int width, bool include, bool consume, bool eosError);

    [[noreturn]] void fail(const QString &reason) const;

private:
    // A slice (see slice()).
    Stream(QByteArray owner, const char *p, std::int64_t size)
        : m_owner(std::move(owner)), m_p(p), m_size(size)
    {
    }

    void need(std::int64_t n) const
    {
        if (n < 0 || n > m_size - m_pos)
            failEnd(n);
    }
    [[noreturn]] void failEnd(std::int64_t n) const;

    QByteArray m_owner; // keeps the bytes alive
    const char *m_p;
    std::int64_t m_size;
    std::int64_t m_pos = 0;
    unsigned __int128 m_bits = 0;
    int m_bitsLeft = 0;
};

// Where the first terminator of `width` bytes, each `terminator`, starts at a multiple of
// width in bytes; -1 if none.
qsizetype findTerminator(QByteArrayView bytes, int terminator, int width);

} // namespace Mission

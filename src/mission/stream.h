// SPDX-License-Identifier: GPL-3.0-or-later
// A stream of bytes being parsed: byte and bit reads, both byte orders and both bit
// orders, seeking for positioned instances. Reads past the end throw EndOfStream.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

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
    explicit Stream(QByteArray bytes) : m_data(std::move(bytes)) { }

    std::int64_t pos() const { return m_pos; }
    // Bits consumed, for telling whether a read advanced inside a byte.
    std::int64_t bitPos() const { return m_pos * 8 - m_bitsLeft; }
    std::int64_t size() const { return m_data.size(); }
    bool isEof() const { return m_bitsLeft == 0 && m_pos >= m_data.size(); }
    void seek(std::int64_t pos);
    void alignToByte()
    {
        m_bitsLeft = 0;
        m_bits = 0;
    }

    std::uint64_t readUnsigned(int width, bool le);
    double readFloat(int width, bool le);
    std::uint64_t readBits(int n, bool le);
    QByteArray readBytes(std::int64_t n); // a slice sharing the stream's bytes
    QByteArray readToEnd();
    // Up to the terminator; the terminator included in what is returned or not, left in
    // the stream or not; at the end of the stream, an error only with eosError.
    QByteArray readTerminated(int terminator, bool include, bool consume, bool eosError);

    [[noreturn]] void fail(const QString &reason) const;

private:
    void need(std::int64_t n) const;

    QByteArray m_data;
    std::int64_t m_pos = 0;
    unsigned __int128 m_bits = 0;
    int m_bitsLeft = 0;
};

} // namespace Mission

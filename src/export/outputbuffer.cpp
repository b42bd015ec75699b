// SPDX-License-Identifier: GPL-3.0-or-later
// The buffered output and its number and time texts.
#include "outputbuffer.h"

#include <charconv>

namespace {

// Measured values come from 16-bit words through a handful of codecs (a 10-bit ADC in
// practice), so a capture holds few distinct values: their texts are kept in a small
// direct-mapped table, which spares most of the shortest-form searches. 32,768 entries
// (1 MiB): with 8,192 the benchmark's capture needed four times as many searches.
constexpr int numberCacheBits = 15;
constexpr qsizetype numberCacheSize = qsizetype(1) << numberCacheBits;

} // namespace

struct OutputBuffer::CachedNumber
{
    quint64 bits = 0;
    quint8 length = 0; // 0: empty
    char text[23];
};

OutputBuffer::OutputBuffer(QIODevice *device)
    : m_device(device), m_data(new char[capacity]), m_numbers(new CachedNumber[numberCacheSize])
{
}

OutputBuffer::~OutputBuffer() = default;

void OutputBuffer::appendLong(QByteArrayView bytes)
{
    flush();
    if (bytes.size() <= capacity) {
        std::memcpy(m_data.get(), bytes.data(), size_t(bytes.size()));
        m_size = bytes.size();
    } else if (!m_failed) {
        writeOut(bytes.data(), bytes.size());
    }
}

void OutputBuffer::appendNumber(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    CachedNumber &entry = m_numbers[(bits * 0x9e3779b97f4a7c15ull) >> (64 - numberCacheBits)];
    char *out = room(32);
    if (entry.length && entry.bits == bits) {
        std::memcpy(out, entry.text, sizeof entry.text);
        m_size += entry.length;
        return;
    }
    const auto result = std::to_chars(out, out + 32, value);
    const qsizetype length = result.ptr - out;
    m_size += length;
    if (length <= qsizetype(sizeof entry.text)) {
        entry.bits = bits;
        entry.length = quint8(length);
        std::memcpy(entry.text, out, size_t(length));
    }
}

void OutputBuffer::appendInteger(qint64 value)
{
    char *out = room(24);
    m_size += std::to_chars(out, out + 24, value).ptr - out;
}

void OutputBuffer::appendUtc(qint64 ms)
{
    char *out = room(32);
    m_size += formatUtc(ms, out);
}

bool OutputBuffer::writeOut(const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 written = m_device->write(data, size);
        if (written <= 0) {
            m_failed = true;
            m_error = m_device->errorString();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool OutputBuffer::flush()
{
    if (!m_failed && m_size > 0)
        writeOut(m_data.get(), m_size);
    m_size = 0; // after a failure the rest is thrown away: the run ends with an error
    return !m_failed;
}

namespace {

void put2(char *p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

} // namespace

int formatUtc(qint64 ms, char *out)
{
    // Floor division, so that times before 1970 fall on the right day and second.
    qint64 days = ms / 86400000;
    qint64 rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const int millis = int(rest % 1000);
    const int secondOfDay = int(rest / 1000);

    // Howard Hinnant's civil_from_days.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2));

    char *p = out;
    put2(p, year / 100);
    put2(p + 2, year % 100);
    p[4] = '-';
    put2(p + 5, month);
    p[7] = '-';
    put2(p + 8, day);
    p[10] = 'T';
    put2(p + 11, secondOfDay / 3600);
    p[13] = ':';
    put2(p + 14, secondOfDay / 60 % 60);
    p[16] = ':';
    put2(p + 17, secondOfDay % 60);
    p += 19;
    if (millis) {
        *p++ = '.';
        *p++ = char('0' + millis / 100);
        put2(p, millis % 100);
        p += 2;
    }
    *p++ = 'Z';
    return int(p - out);
}

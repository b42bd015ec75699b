// SPDX-License-Identifier: GPL-3.0-or-later
// What every fuzz target shares: an invariant check that stops the run with a message
// (libFuzzer then saves the input), and the fixed time zone that dates depend on.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

[[noreturn]] inline void fuzzFail(const char *file, int line, const char *condition,
                                  const char *format, ...)
{
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n  ", file, line, condition);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// FUZZ_CHECK(condition, printf-style message, ...)
#define FUZZ_CHECK(condition, ...)                                                                 \
    ((condition) ? void(0) : fuzzFail(__FILE__, __LINE__, #condition, __VA_ARGS__))

// A hexadecimal digit's value (-1 for any other character), written here again so that
// the targets check the codecs against a reading of their own.
inline int referenceDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Dates are shown in local time: run every target in the zone the unit tests use, so
// that a saved crash input replays the same way anywhere.
inline void useTestTimeZone()
{
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
}

// How the stream targets read their input: the first byte picks options (its two low
// bits) and how many of the next bytes (up to seven) are chunk sizes; the rest is the
// stream itself.
struct ChunkedInput
{
    quint8 options;
    QByteArrayView cuts;
    QByteArrayView stream;
};

inline std::optional<ChunkedInput> splitChunkedInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return std::nullopt;
    const size_t cutCount = qMin<size_t>(size - 1, (data[0] >> 2) & 7);
    return ChunkedInput {quint8(data[0] & 3), QByteArrayView(data + 1, qsizetype(cutCount)),
                         QByteArrayView(data + 1 + cutCount, qsizetype(size - 1 - cutCount))};
}

// Feeds the stream in the chunks that `cuts` gives (each cut taken modulo what is
// left), so that a state crossing a chunk boundary is exercised.
template<typename Feeder>
void feedInChunks(Feeder &feeder, QByteArrayView stream, QByteArrayView cuts)
{
    qsizetype at = 0;
    for (char c : cuts) {
        const qsizetype n = qMin<qsizetype>(quint8(c), stream.size() - at);
        feeder.feed(stream.sliced(at, n));
        at += n;
    }
    feeder.feed(stream.sliced(at));
}

// What every fuzz target shares: an invariant check that stops the run with a message
// (libFuzzer then saves the input), and the fixed time zone that dates depend on.
#pragma once

#include <QByteArray>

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

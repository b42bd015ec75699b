// SPDX-License-Identifier: GPL-3.0-or-later
// A byte buffer in front of the output device, with the number and time texts of the
// table outputs written straight into it.
#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <cstring>
#include <memory>

class OutputBuffer
{
public:
    static constexpr qsizetype capacity = 256 * 1024;

    explicit OutputBuffer(QIODevice *device);
    ~OutputBuffer();

    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // an empty view may have no data pointer, which memcpy must not see
        if (bytes.size() > capacity - m_size) {
            appendLong(bytes);
            return;
        }
        std::memcpy(m_data.get() + m_size, bytes.data(), size_t(bytes.size()));
        m_size += bytes.size();
    }
    void append(char c)
    {
        if (m_size == capacity)
            flush();
        m_data[m_size++] = c;
    }
    // The shortest text that reads back to the same double (std::to_chars without a
    // format), point as decimal separator, whatever the locale.
    void appendNumber(double value);
    void appendInteger(qint64 value);
    // ISO 8601 UTC, "2026-12-14T09:41:27Z", or with ".mmm" when the milliseconds are
    // not 0. Years 1 to 9999.
    void appendUtc(qint64 ms);

    // Writes what is buffered; false (and errorString) once a write has failed.
    bool flush();
    bool hasError() const { return m_failed; }
    QString errorString() const { return m_error; }

private:
    // Room for `bytes` more, flushing if needed.
    char *room(qsizetype bytes)
    {
        if (bytes > capacity - m_size)
            flush();
        return m_data.get() + m_size;
    }
    void appendLong(QByteArrayView bytes);
    bool writeOut(const char *data, qsizetype size);

    struct CachedNumber;

    QIODevice *m_device;
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    std::unique_ptr<CachedNumber[]> m_numbers;
    bool m_failed = false;
    QString m_error;
};

// The UTC text of a UNIX time in milliseconds into `out` (at least 24 bytes); returns
// the length. Computed with the civil-from-days algorithm, with no date object.
int formatUtc(qint64 ms, char *out);

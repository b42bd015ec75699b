// SPDX-License-Identifier: GPL-3.0-or-later
// A stream split into lines, across chunk boundaries.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Splits a stream into lines at LF, across chunk boundaries. The line handed on has no
// LF (a CR before it stays). A line longer than maxLineBytes is not kept: the handler
// gets its first maxLineBytes bytes and `tooLong`.
class LineSplitter
{
public:
    static constexpr qsizetype maxLineBytes = 1 << 20;
    using Handler = std::function<void(QByteArrayView line, bool tooLong)>;

    explicit LineSplitter(Handler handler) : m_handler(std::move(handler)) { }
    void feed(QByteArrayView chunk);
    void finish(); // a last line without LF
    qint64 lineNumber() const { return m_lineNumber; } // of the line being handled, from 1

private:
    void append(QByteArrayView piece);

    Handler m_handler;
    QByteArray m_partial;
    bool m_tooLong = false;
    bool m_pending = false;
    qint64 m_lineNumber = 0;
};

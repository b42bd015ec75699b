// SPDX-License-Identifier: GPL-3.0-or-later
// A stream split into lines.
#include "linesplitter.h"

void LineSplitter::append(QByteArrayView piece)
{
    if (m_tooLong)
        return;
    const qsizetype room = maxLineBytes - m_partial.size();
    if (piece.size() > room) {
        m_partial.append(piece.first(room));
        m_tooLong = true;
    } else {
        m_partial.append(piece);
    }
}

void LineSplitter::feed(QByteArrayView chunk)
{
    const char *p = chunk.data();
    const char *const end = p + chunk.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            append(QByteArrayView(p, end));
            m_pending = true;
            return;
        }
        ++m_lineNumber;
        if (!m_pending && lf - p <= maxLineBytes) {
            m_handler(QByteArrayView(p, lf), false); // whole line inside the chunk: no copy
        } else {
            append(QByteArrayView(p, lf));
            m_handler(m_partial, m_tooLong);
            m_partial.clear();
            m_tooLong = false;
            m_pending = false;
        }
        p = lf + 1;
    }
}

void LineSplitter::finish()
{
    if (m_pending) {
        ++m_lineNumber;
        m_handler(m_partial, m_tooLong);
    }
    m_partial.clear();
    m_tooLong = false;
    m_pending = false;
}

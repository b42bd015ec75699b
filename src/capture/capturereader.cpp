// SPDX-License-Identifier: GPL-3.0-or-later
// One capture, its kind detected, read by the matching reader.
#include "capturereader.h"

#include <utility>

CaptureReader::CaptureReader(FrameSink &sink, InputKind kind, bool keepBadEscapes, bool textless)
    : m_kind(kind), m_kiss(sink, keepBadEscapes), m_dump(sink), m_hex(sink, keepBadEscapes),
      m_bytes(sink, keepBadEscapes)
{
    m_kiss.setTextless(textless);
}

void CaptureReader::feed(QByteArrayView chunk)
{
    if (m_started) {
        dispatch(chunk);
        return;
    }
    m_head.append(chunk);
    if (m_head.size() >= detectBytes)
        start(false);
}

void CaptureReader::start(bool complete)
{
    // A text file saved with a UTF-8 byte order mark: the mark is no part of the text
    // (pasting such a file into the window would not carry it either).
    qsizetype skip = 0;
    if (m_kind != InputKind::Kiss && QByteArrayView(m_head).startsWith("\xef\xbb\xbf"))
        skip = 3;
    const QByteArrayView text = QByteArrayView(m_head).sliced(skip);
    if (m_kind == InputKind::Auto)
        m_kind = detectInputKind(text, complete);
    m_started = true;
    const QByteArray head = std::exchange(m_head, QByteArray());
    dispatch(QByteArrayView(head).sliced(skip));
}

void CaptureReader::dispatch(QByteArrayView bytes)
{
    switch (m_kind) {
    case InputKind::Kiss:
        m_kiss.feed(bytes);
        break;
    case InputKind::Dump:
        m_dump.feed(bytes);
        break;
    case InputKind::ByteDump:
        m_bytes.feed(bytes);
        break;
    case InputKind::HexLines:
    case InputKind::Auto:
        m_hex.feed(bytes);
        break;
    }
}

void CaptureReader::finish()
{
    if (!m_started)
        start(true);
    switch (m_kind) {
    case InputKind::Kiss:
        m_kiss.finish(false);
        break;
    case InputKind::Dump:
        m_dump.finish();
        break;
    case InputKind::ByteDump:
        m_bytes.finish();
        break;
    case InputKind::HexLines:
    case InputKind::Auto:
        m_hex.finish();
        break;
    }
}

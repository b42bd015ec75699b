// SPDX-License-Identifier: GPL-3.0-or-later
// One capture, fed in chunks of any size: its kind detected from its first bytes unless
// given, then read by the matching reader into a FrameSink.
#pragma once

#include "framesink.h"
#include "kissdecoder.h"
#include "textreaders.h"

#include <QByteArray>
#include <QByteArrayView>

class CaptureReader
{
public:
    // How many first bytes decide the kind of an input.
    static constexpr qsizetype detectBytes = 4096;

    // textless: KISS frames reach the sink without their frame text (counting only).
    CaptureReader(FrameSink &sink, InputKind kind, bool keepBadEscapes, bool textless = false);

    void feed(QByteArrayView chunk);
    // End of the input: what is buffered is read, an open frame is closed or dropped.
    void finish();
    // The kind read, once known (Auto until then).
    InputKind kind() const { return m_kind; }

private:
    void start(bool complete);
    void dispatch(QByteArrayView bytes);

    InputKind m_kind;
    KissDecoder m_kiss;
    DumpReader m_dump;
    HexLineReader m_hex;
    ByteDumpReader m_bytes;
    QByteArray m_head; // the first bytes, until the kind is known
    bool m_started = false;
};

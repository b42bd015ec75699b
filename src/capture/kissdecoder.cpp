// SPDX-License-Identifier: GPL-3.0-or-later
// Binary KISS decoding.
#include "kissdecoder.h"

#include <cstring>

namespace {

// The constants are char, like the stream bytes. Where char is signed, the byte c0 is negative and
// would never equal the plain integer 0xc0.
constexpr char FEND = char(0xc0);
constexpr char FESC = char(0xdb);
constexpr char TFEND = char(0xdc);
constexpr char TFESC = char(0xdd);

constexpr char hexDigits[] = "0123456789abcdef";

// The two lower-case digits of every byte, so that a byte costs one two-byte copy.
struct HexPairs
{
    char pairs[256][2];
    constexpr HexPairs() : pairs()
    {
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = hexDigits[b >> 4];
            pairs[b][1] = hexDigits[b & 0xf];
        }
    }
};
constexpr HexPairs hexPairs;

// The cast to quint8 comes first, because a negative char would otherwise widen to a value such as
// 0xffffffdb.
QString byteText(char c)
{
    return QStringLiteral("0x%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
}

} // namespace

KissDecoder::KissDecoder(FrameSink &sink, bool keepBadEscapes)
    : m_sink(sink), m_keepBadEscapes(keepBadEscapes)
{
}

QString KissDecoder::where(qint64 offset) const
{
    return QStringLiteral("byte %1: ").arg(offset);
}

// A pending time in m_hasTime is left alone here: it comes from an earlier time frame and belongs
// to a data frame still to come.
void KissDecoder::startFrame(qint64 offset)
{
    m_state = State::Frame;
    m_frameStart = offset;
    m_length = 0;
    m_overflow = false;
    m_badEscape = false;
}

// State, length and escape flags live in members, so a chunk may end anywhere, even between FESC
// and the byte after it. Positions inside the chunk are counted from base, and m_position moves on
// only after the loop.
void KissDecoder::feed(QByteArrayView chunk)
{
    const char *p = chunk.data();
    const char *const end = p + chunk.size();
    const qint64 base = m_position;
    const char *const begin = p;
    while (p < end) {
        switch (m_state) {
        case State::Hunt: {
            const void *fend = std::memchr(p, FEND, size_t(end - p));
            if (!fend) {
                m_huntBytes += end - p;
                p = end;
                break;
            }
            m_huntBytes += static_cast<const char *>(fend) - p;
            p = static_cast<const char *>(fend) + 1;
            if (m_huntBytes > 0) {
                m_sink.dropped(
                    where(0)
                    + QStringLiteral("%1 bytes before the first FEND dropped").arg(m_huntBytes));
                m_huntBytes = 0;
            }
            // The frame's offset is that of the first byte after the FEND.
            startFrame(base + (p - begin));
            break;
        }
        case State::Frame: {
            // The common case: a run of ordinary bytes copied at once.
            const char *q = p;
            while (q < end && *q != FEND && *q != FESC)
                ++q;
            const qsizetype run = q - p;
            const qsizetype room = maxFrameBytes - m_length;
            // Only what fits is copied, so m_length never passes maxFrameBytes. The rest is still
            // scanned, because the closing FEND must be found to resume with the next frame.
            if (run <= room) {
                std::memcpy(m_buffer.data() + m_length, p, size_t(run));
                m_length += run;
            } else {
                std::memcpy(m_buffer.data() + m_length, p, size_t(room));
                m_length = maxFrameBytes;
                m_overflow = true;
            }
            p = q;
            if (p == end)
                break;
            if (*p++ == FEND) {
                endFrame();
                // One FEND both closes a frame and opens the next, so "c0 00 aa c0 00 bb c0" holds
                // two frames. The empty frame left after a last FEND is ignored by endFrame.
                startFrame(base + (p - begin));
            } else {
                m_state = State::Escape;
            }
            break;
        }
        case State::Escape: {
            const char c = *p++;
            m_state = State::Frame;
            if (c == TFEND) {
                store(FEND);
            } else if (c == TFESC) {
                store(FESC);
            } else {
                // Only the first bad byte of a frame is kept for the message.
                if (!m_badEscape)
                    m_badEscapeByte = c;
                m_badEscape = true;
                if (c == FEND) {
                    // FEND always ends a frame, so that a lost byte cannot swallow the next.
                    endFrame();
                    startFrame(base + (p - begin));
                } else if (m_keepBadEscapes) {
                    // FESC itself is lost and the byte after it stays: "db 41" stores 41.
                    store(c);
                }
            }
            break;
        }
        }
    }
    m_position += chunk.size();
    if (m_openEndNotice > 0)
        noticeOpenEnd();
}

// Warns about input that grows without a FEND, at doubling sizes so that a long stretch does not
// flood the sink. A frame counts only once it has overflowed, since a shorter one may just be
// incomplete.
void KissDecoder::noticeOpenEnd()
{
    const bool hunting = m_state == State::Hunt;
    const qint64 start = hunting ? m_position - m_huntBytes : m_frameStart;
    const qint64 open = m_position - start;
    if (open < m_openEndNotice || (!hunting && !m_overflow)) {
        // The stretch has ended or is still short, so the next one starts again at the first
        // threshold.
        m_nextOpenEndNotice = m_openEndNotice;
        return;
    }
    if (open < m_nextOpenEndNotice)
        return;
    m_sink.notice(where(start)
                  + (hunting ? QStringLiteral("%1 bytes without any FEND so far")
                             : QStringLiteral("frame of %1 bytes without its closing FEND so far"))
                        .arg(open));
    // One large chunk may pass several thresholds and gives one notice: with the next at 1000 and
    // 4500 bytes open, it moves to 8000.
    while (m_nextOpenEndNotice <= open)
        m_nextOpenEndNotice *= 2;
}

void KissDecoder::endFrame()
{
    // The time is copied before the branches clear it. An empty frame returns without clearing, so
    // repeated FENDs between a time frame and its data frame do no harm. A dropped frame does
    // clear it, so that its time is not given to a later frame.
    const bool hadTime = m_hasTime;
    const qint64 timeMs = m_timeMs;
    if (m_length == 0 && !m_overflow && !m_badEscape)
        return; // FEND run: synchronisation
    if (m_overflow) {
        m_hasTime = false;
        m_sink.dropped(where(m_frameStart)
                       + QStringLiteral("frame longer than %1 bytes dropped").arg(maxFrameBytes));
        return;
    }
    // Even when bad escapes are kept, a frame left with no bytes is dropped. From here on m_length
    // is at least 1 and the command byte exists.
    if (m_badEscape && (!m_keepBadEscapes || m_length == 0)) {
        m_hasTime = false;
        m_sink.dropped(where(m_frameStart)
                       + QStringLiteral("frame with a bad KISS escape (0xdb %1) dropped")
                             .arg(byteText(m_badEscapeByte)));
        return;
    }
    const quint8 command = quint8(m_buffer[0]);
    const QByteArrayView payload(m_buffer.data() + 1, m_length - 1);
    // The low nibble alone selects the case, so command 0x10 is data too, and the whole byte goes
    // into the frame text.
    switch (command & 0x0f) {
    case 0x0: {
        m_hasTime = false;
        if (m_textless)
            m_frame.text.clear();
        else
            kissFrameText(command, payload, m_frame.text);
        // m_frame is reused for each data frame, so the time and flags are set anew even when
        // there is no time.
        m_frame.hasReception = hadTime;
        m_frame.receptionMs = timeMs;
        m_frame.flags = m_badEscape ? quint32(BadEscape) : 0u;
        m_frame.knownHex = true;
        m_sink.frame(m_frame);
        break;
    }
    case 0x9: {
        // An ignored time frame leaves an earlier pending time in place.
        if (payload.size() != 8 || m_badEscape) {
            m_sink.notice(where(m_frameStart)
                          + QStringLiteral("time frame of %1 bytes ignored").arg(payload.size()));
            break;
        }
        // Unsigned milliseconds since 1970; past the year 9999 is no time.
        quint64 ms = 0;
        // The most significant byte comes first: a payload ending in 01 00, with zeros before it,
        // gives 256.
        for (char c : payload)
            ms = ms << 8 | quint8(c);
        // The comparison is unsigned, so a value with its top bit set is rejected before the cast
        // could make it negative.
        if (ms > quint64(maxReceptionMs)) {
            m_sink.notice(where(m_frameStart)
                          + QStringLiteral("time frame out of range ignored (%1 ms)").arg(ms));
            break;
        }
        m_hasTime = true;
        m_timeMs = qint64(ms);
        break;
    }
    default:
        m_sink.skipped();
        break;
    }
}

void KissDecoder::finish(bool closeOpenFrame)
{
    // This runs before the test for an open frame, so a lone FESC after a FEND is reported and not
    // taken for an empty frame.
    if (m_state == State::Escape) {
        if (!m_badEscape)
            m_badEscapeByte = FEND; // FESC as the last byte: reported as FESC FEND
        m_badEscape = true;
    }
    if (m_state == State::Hunt) {
        if (m_huntBytes > 0)
            m_sink.dropped(where(0)
                           + QStringLiteral("%1 bytes without any FEND dropped").arg(m_huntBytes));
    } else if (m_length > 0 || m_overflow || m_badEscape) {
        // Hex lines pass true, as the end of the line closes a frame. CaptureReader passes false,
        // since a frame cut by the end of the input may be incomplete.
        if (closeOpenFrame) {
            endFrame();
        } else {
            m_sink.dropped(where(m_frameStart)
                           + QStringLiteral("frame without its closing FEND at the end of the "
                                            "input dropped"));
        }
    }
    forget();
}

// m_position is not reset, so offsets in later messages go on counting from the first byte fed.
void KissDecoder::forget()
{
    m_state = State::Hunt;
    m_huntBytes = 0;
    m_length = 0;
    m_overflow = false;
    m_badEscape = false;
    m_hasTime = false;
}

// Unlike finish, this never hands on an open frame.
void KissDecoder::reset()
{
    if (inFrame())
        m_sink.dropped(where(m_frameStart)
                       + QStringLiteral("frame cut off by the end of the link dropped"));
    else if (m_state == State::Hunt && m_huntBytes > 0)
        m_sink.dropped(where(m_position - m_huntBytes)
                       + QStringLiteral("%1 bytes without any FEND dropped").arg(m_huntBytes));
    forget();
}

void kissFrameText(quint8 command, QByteArrayView payload, QByteArray &out)
{
    constexpr quint8 fend = FrameLayout::kissPrefixBytes[0];
    // The size is set once and filled through a pointer, so it must match the bytes written: three
    // in front, the payload and the closing one. Command 00 with payload "82 a0" gives
    // "c0c00082a0c0", 12 characters.
    out.resize(2 * (payload.size() + FrameLayout::kissPrefix.bytes + 1));
    char *p = out.data();
    for (quint8 b : {fend, quint8(FrameLayout::kissPrefixBytes[1]), command}) {
        std::memcpy(p, hexPairs.pairs[b], 2);
        p += 2;
    }
    for (char c : payload) {
        std::memcpy(p, hexPairs.pairs[quint8(c)], 2);
        p += 2;
    }
    std::memcpy(p, hexPairs.pairs[FrameLayout::kissClosingByte], 2);
}

// The text is copied unchecked, so damaged hex passes through as it stands. It must not be a view
// of out, which is cleared first.
void ax25FrameText(QByteArrayView hex, QByteArray &out)
{
    out.clear();
    out.reserve(hex.size() + 2 * (FrameLayout::kissPrefix.bytes + 1));
    for (quint8 b : FrameLayout::kissPrefixBytes)
        out.append(hexPairs.pairs[b], 2);
    out.append(hex);
    out.append(hexPairs.pairs[FrameLayout::kissClosingByte], 2);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a binary KISS stream (any bytes), as quendal-decode reads a TNC or a
// capture file, to frames and their frame text.
#include "fuzzcheck.h"
#include "kissdecoder.h"

#include <QByteArray>
#include <QList>

namespace {

constexpr char FEND = char(0xc0);
constexpr char FESC = char(0xdb);

struct Seen
{
    quint8 command;
    QByteArray payload;
    bool badEscape;
    bool hasReception;
    qint64 receptionMs;

    bool operator==(const Seen &o) const
    {
        return command == o.command && payload == o.payload && badEscape == o.badEscape
            && hasReception == o.hasReception && receptionMs == o.receptionMs;
    }
};

// Records every data frame and checks each against the input it came from.
class CheckingSink : public FrameSink
{
public:
    CheckingSink(QByteArrayView input, bool keepBadEscapes)
        : m_input(input), m_keepBadEscapes(keepBadEscapes)
    {
    }

    void frame(const RawFrame &raw) override
    {
        const Seen frame = checkFrameText(raw);
        FUZZ_CHECK(frame.payload.size() + 1 <= KissDecoder::maxFrameBytes,
                   "frame of %lld bytes kept", (long long)frame.payload.size() + 1);
        FUZZ_CHECK((frame.command & 0x0f) == 0, "command 0x%02x handed on as data",
                   unsigned(frame.command));
        FUZZ_CHECK(m_keepBadEscapes || !frame.badEscape, "bad escape kept");
        FUZZ_CHECK(
            !frame.hasReception
                || (frame.receptionMs >= minReceptionMs && frame.receptionMs <= maxReceptionMs),
            "reception time %lld out of range", (long long)frame.receptionMs);
        if (!frame.badEscape)
            checkEscaped(frame);
        frames.append(frame);
    }
    void dropped(const QString &) override { ++droppedCount; }
    void skipped() override { ++skippedCount; }

    QList<Seen> frames;
    int droppedCount = 0;
    int skippedCount = 0;

private:
    // Escaping the frame again gives back input that stands between two FENDs (or a
    // FEND and the end).
    void checkEscaped(const Seen &frame) const
    {
        QByteArray escaped;
        for (char c : QByteArray(1, char(frame.command)) + frame.payload) {
            if (c == FEND)
                escaped.append(FESC).append(char(0xdc));
            else if (c == FESC)
                escaped.append(FESC).append(char(0xdd));
            else
                escaped.append(c);
        }
        bool found = false;
        for (qsizetype at = m_input.indexOf(QByteArray(1, FEND) + escaped); at >= 0 && !found;
             at = m_input.indexOf(QByteArray(1, FEND) + escaped, at + 1)) {
            const qsizetype end = at + 1 + escaped.size();
            found = end == m_input.size() || m_input[end] == FEND;
        }
        FUZZ_CHECK(found, "a frame that is not the input between two FENDs");
    }

    // Lower-case hexadecimal, two digits a byte: c0 c0, command, payload, c0.
    static Seen checkFrameText(const RawFrame &raw)
    {
        const QByteArray &text = raw.text;
        FUZZ_CHECK(raw.knownHex && text.size() % 2 == 0 && text.size() >= 8,
                   "frame text of %lld digits", (long long)text.size());
        for (char c : text)
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'),
                       "byte 0x%02x in a frame text", unsigned(quint8(c)));
        const QByteArray bytes = QByteArray::fromHex(text);
        FUZZ_CHECK(bytes.startsWith("\xc0\xc0") && bytes.endsWith('\xc0'),
                   "frame text does not hold the frame");
        return {quint8(bytes[2]), bytes.sliced(3, bytes.size() - 4), bool(raw.flags & BadEscape),
                raw.hasReception, raw.receptionMs};
    }

    QByteArrayView m_input;
    bool m_keepBadEscapes;
};

// Decodes the input fed whole or in the chunks that `cuts` gives.
CheckingSink decode(QByteArrayView input, bool keepBadEscapes, bool closeOpenFrame,
                    QByteArrayView cuts)
{
    CheckingSink sink(input, keepBadEscapes);
    KissDecoder decoder(sink, keepBadEscapes);
    feedInChunks(decoder, input, cuts);
    decoder.finish(closeOpenFrame);
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<ChunkedInput> split = splitChunkedInput(data, size);
    if (!split)
        return 0;
    const bool keepBadEscapes = split->options & 1;
    const bool closeOpenFrame = split->options & 2;
    const QByteArrayView cuts = split->cuts;
    const QByteArrayView input = split->stream;

    const CheckingSink whole = decode(input, keepBadEscapes, closeOpenFrame, {});
    const CheckingSink chunked = decode(input, keepBadEscapes, closeOpenFrame, cuts);
    FUZZ_CHECK(whole.frames == chunked.frames && whole.droppedCount == chunked.droppedCount
                   && whole.skippedCount == chunked.skippedCount,
               "chunks change the result: %lld frames whole, %lld in chunks",
               (long long)whole.frames.size(), (long long)chunked.frames.size());
    // Every frame needs a FEND before it.
    FUZZ_CHECK(whole.frames.size() <= input.count(FEND), "more frames than FENDs");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a text capture (any bytes) as quendal-decode reads it: the input-kind
// guess, the dump reader and the hex-line reader, fed whole and in chunks, and every
// frame they give through the frame record (repeater path, status flags).
#include "decodedframe.h"
#include "fuzzcheck.h"
#include "kissdecoder.h"
#include "textreaders.h"

#include <QList>

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters that the window's normalisation removes: no reader leaves one.
bool isRemoved(char c)
{
    return c == '\n' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == '\0'
        || c == ':';
}

// receptionMs is compared even when hasReception is false, so a reader must leave the same value
// there however its input was cut.
bool sameFrame(const RawFrame &a, const RawFrame &b)
{
    return a.text == b.text && a.hasReception == b.hasReception && a.receptionMs == b.receptionMs
        && a.flags == b.flags && a.knownHex == b.knownHex;
}

// Frames are kept in order and in full, while drops and skips are only counted: the message of a
// drop is ignored, and so is its place between two frames.
class Collector : public FrameSink
{
public:
    void frame(const RawFrame &frame) override { frames.append(frame); }
    void dropped(const QString &) override { ++droppedCount; }
    void skipped() override { ++skippedCount; }

    QList<RawFrame> frames;
    int droppedCount = 0;
    int skippedCount = 0;
};

// Runs one reader of the given type over the input and returns what it reported. Empty cuts give
// the reference run that the chunked one is compared with. finish() comes before the sink is
// returned, so that frames reported only at the end of the input are included.
template<typename Reader, typename... Args>
Collector read(QByteArrayView input, QByteArrayView cuts, Args... args)
{
    Collector sink;
    Reader reader(sink, args...);
    feedInChunks(reader, input, cuts);
    reader.finish();
    return sink;
}

// Decodes one frame and checks the record against values worked out again from the frame's own
// text, so that a flag which is set wrongly fails just like one which is missing.
void checkRecord(const RawFrame &frame)
{
    const DecodedFrame record = decodeFrame(frame);
    const QByteArray &text = frame.text;
    FUZZ_CHECK(record.frameText == text, "frame text changed");

    const int repeaters = repeaterCount(text);
    FUZZ_CHECK(repeaters >= -1 && repeaters <= 8, "%d repeaters", repeaters);
    // The flag has two sources: a negative repeater count, or a reader that had already set it on
    // the frame. With 2 repeaters and no flag from the reader it must be clear.
    FUZZ_CHECK(bool(record.status & BadPath) == (repeaters < 0 || (frame.flags & BadPath)),
               "bad-path flag for %d repeaters", repeaters);
    FUZZ_CHECK(record.path.size() == qMax(repeaters, 0), "%lld path entries for %d repeaters",
               (long long)record.path.size(), repeaters);
    // Source address ends at hex offset 34; each repeater is fourteen digits.
    if (repeaters > 0) {
        // With 2 repeaters, end is 34 + 28 = 62: trame must be the first 34 characters followed by
        // all from 62 on.
        const qsizetype end = 34 + 14 * repeaters;
        FUZZ_CHECK(text.size() >= end, "path of %d runs past the frame", repeaters);
        FUZZ_CHECK(record.trame == text.left(34) + text.mid(end), "path not cut out");
    } else {
        // This covers a count of -1 as well as 0: a path that cannot be counted stays in the text.
        FUZZ_CHECK(record.trame == text, "frame without a path changed");
    }
    for (const Address &address : record.path) {
        const QString entry = address.pathText();
        FUZZ_CHECK(entry.size() <= 10, "path entry of %lld characters", (long long)entry.size());
        for (QChar c : entry)
            FUZZ_CHECK(c.unicode() >= 0x20, "control character in a path entry");
    }

    bool nonHex = false;
    for (char c : text)
        nonHex = nonHex || !isHexDigit(c);
    // This holds in one direction only: a text made wholly of hex digits may still come without
    // knownHex.
    FUZZ_CHECK(!(frame.knownHex && nonHex), "known hex frame with another character");
    FUZZ_CHECK(bool(record.status & NonHex) == nonHex, "non-hex flag");
    FUZZ_CHECK(bool(record.status & OddLength) == (text.size() % 2 == 1), "odd-length flag");
    // Length is judged after the path is cut out, unlike the parity above. A text of exactly
    // fullFrameDigits characters with one repeater loses 14 of them and must be flagged short.
    FUZZ_CHECK(bool(record.status & ShortFrame) == (record.trame.size() < fullFrameDigits),
               "short-frame flag");
    FUZZ_CHECK(bool(record.status & UnknownType) == (record.type == FrameType::Unknown),
               "unknown-type flag");
    for (const Address *address : {&record.destination, &record.source}) {
        const QString call = address->callsignText();
        // Padding spaces must be gone from the end, and an empty callsign passes.
        FUZZ_CHECK(call.size() <= 6 && !call.endsWith(u' '), "callsign text");
        FUZZ_CHECK(address->ssid <= 15, "SSID number");
    }
}

// Compares the two runs of one reader, then checks each frame of the whole run. Frames from the
// chunked run need no checks of their own, since they have just been found equal.
void checkFrames(const Collector &whole, const Collector &chunked, qsizetype bound,
                 const char *reader)
{
    // The sizes must agree before the loop, which uses one index for both lists.
    FUZZ_CHECK(whole.frames.size() == chunked.frames.size()
                   && whole.droppedCount == chunked.droppedCount
                   && whole.skippedCount == chunked.skippedCount,
               "%s: chunks change the result (%lld frames whole, %lld in chunks)", reader,
               (long long)whole.frames.size(), (long long)chunked.frames.size());
    for (qsizetype i = 0; i < whole.frames.size(); ++i) {
        const RawFrame &frame = whole.frames[i];
        FUZZ_CHECK(sameFrame(frame, chunked.frames[i]), "%s: frame %lld differs in chunks", reader,
                   (long long)i);
        FUZZ_CHECK(!frame.text.isEmpty() && frame.text.size() <= bound,
                   "%s: frame text of %lld characters", reader, (long long)frame.text.size());
        for (char c : frame.text)
            FUZZ_CHECK(!isRemoved(c), "%s: byte 0x%02x in a frame text", reader,
                       unsigned(quint8(c)));
        if (frame.knownHex)
            FUZZ_CHECK(frame.text.size() % 2 == 0, "%s: known hex of odd length", reader);
        FUZZ_CHECK(
            !frame.hasReception
                || (frame.receptionMs >= minReceptionMs && frame.receptionMs <= maxReceptionMs),
            "%s: reception time out of range", reader);
        checkRecord(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

// Splits the data into options, cuts and a stream, then gives the same stream to the kind guess
// and to both readers, whatever kind was guessed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<ChunkedInput> split = splitChunkedInput(data, size);
    if (!split)
        return 0;
    const bool keepBadEscapes = split->options & 1;
    const QByteArrayView cuts = split->cuts;
    const QByteArrayView input = split->stream;

    const InputKind kind = detectInputKind(input, true);
    // The guess is also made on the first half alone, rounded down (3 bytes of 7). The two answers
    // may differ; each only has to be one of the known kinds.
    const InputKind partKind = detectInputKind(input.first(input.size() / 2), false);
    for (InputKind k : {kind, partKind})
        FUZZ_CHECK(k == InputKind::Dump || k == InputKind::HexLines || k == InputKind::Kiss
                       || k == InputKind::ByteDump,
                   "input kind %d", int(k));

    checkFrames(read<DumpReader>(input, {}), read<DumpReader>(input, cuts),
                DumpReader::maxFrameBytes, "dump");
    // keepBadEscapes goes to both runs alike, so that chunking is the only difference between
    // them.
    checkFrames(read<HexLineReader>(input, {}, keepBadEscapes),
                read<HexLineReader>(input, cuts, keepBadEscapes), LineSplitter::maxLineBytes + 8,
                "hex lines");
    return 0;
}

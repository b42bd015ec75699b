// SPDX-License-Identifier: GPL-3.0-or-later
// The kind of an input.
#include "inputkind.h"

#include "bytedumpreader.h"
#include "dumpreader.h"
#include "kissdecoder.h"
#include "textdecoder.h"
#include "textinput.h"

using namespace TextInput;

namespace {

// white space and ESC, and the bytes that never occur in UTF-8 (C0, C1, F5 to FF).
bool binaryByte(quint8 b)
{
    return (b < 0x20 && !isSpace(char(b)) && b != 0x1b) || b == 0x7f || b == 0xc0 || b == 0xc1
        || b >= 0xf5;
}

// A FEND-delimited frame of plausible length holding a control byte: binary KISS. Text,
// even Latin-1 text with two "À", has neither the length nor the control byte.
bool holdsKissFrame(QByteArrayView head)
{
    const char fend = char(0xc0);
    qsizetype open = head.indexOf(fend);
    while (open >= 0) {
        const qsizetype close = head.indexOf(fend, open + 1);
        if (close < 0)
            return false;
        const qsizetype length = close - open - 1;
        if (length >= 16 && length <= KissDecoder::maxFrameBytes) {
            for (char c : head.sliced(open + 1, length)) {
                if (quint8(c) < 0x20 && !isSpace(c))
                    return true;
            }
        }
        open = close;
    }
    return false;
}

// Whether the first lines of the text are a byte dump tool's output. xxd's lines look
// like the window's numbered dump: xxd groups more than one byte, or numbers its second
// line by the bytes of the first (16) where the window counts lines (1).
bool looksLikeByteDump(QByteArrayView text)
{
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < text.size() && lines.size() < 2) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (!isBlank(line))
            lines.append(line.toByteArray());
    }
    if (lines.isEmpty())
        return false;
    QByteArrayView offset;
    QByteArray bytes;
    bool repeat = false;
    if (!byteDumpLine(lines[0], &offset, &bytes, &repeat) || repeat || bytes.isEmpty())
        return false;
    const QByteArrayView first = trimmed(lines[0]);
    const qsizetype colon = first.indexOf(':');
    if (colon >= 0 && colon < 17) { // xxd, or the window's numbered dump
        const QByteArrayView afterColon = trimmed(first.sliced(colon + 1));
        const qsizetype space = afterColon.indexOf(' ');
        if ((space < 0 ? afterColon.size() : space) > 2)
            return true;
        quint64 number = 0;
        return lines.size() == 2 && dumpLineNumber(lines[1], &number) && number > 1
            && number == quint64(bytes.size());
    }
    if (first.contains('|'))
        return true; // hexdump -C
    // od: a full line of 16 bytes, then another od line (or the closing offset).
    QByteArrayView nextOffset;
    QByteArray next;
    return bytes.size() == 16 && lines.size() == 2
        && byteDumpLine(lines[1], &nextOffset, &next, &repeat)
        && offset.isEmpty() == nextOffset.isEmpty();
}

} // namespace

InputKind detectInputKind(QByteArrayView head, bool complete)
{
    if (head.isEmpty())
        return InputKind::Dump;
    if (quint8(head[0]) == 0xc0 || holdsKissFrame(head))
        return InputKind::Kiss;
    // Text, once decoded, unless most of it is bytes that text does not hold. A byte order
    // mark or UTF-16's NUL every other byte says text before any count.
    TextDecoder decoder;
    QByteArray text = decoder.decode(head).toByteArray();
    if (complete)
        text += decoder.finish();
    else if (text.isEmpty())
        text = decoder.finish().toByteArray();
    if (!decoder.isUtf16()) {
        qsizetype binary = 0;
        for (char c : head)
            binary += binaryByte(quint8(c));
        if (binary * 8 > head.size())
            return InputKind::Kiss;
    }
    if (text.isEmpty())
        return InputKind::Kiss;
    head = text;
    if (looksLikeByteDump(head))
        return InputKind::ByteDump;
    // Whole lines only: the last one may be cut unless the head is all of the input.
    if (!complete) {
        const qsizetype lastLf = head.lastIndexOf('\n');
        head = lastLf < 0 ? head : head.first(lastLf + 1);
    }
    bool prefixed = false;
    bool blankBetween = false;
    bool longBlock = false;
    int run = 0;
    bool seenText = false;
    bool blankPending = false;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        const QByteArrayView line = head.sliced(start, end - start);
        start = end + 1;
        if (isBlank(line)) {
            if (seenText)
                blankPending = true;
            run = 0;
            continue;
        }
        if (dumpLineNumber(line, nullptr))
            return InputKind::Dump;
        if (line.contains('|') || line.contains(','))
            prefixed = true;
        if (blankPending)
            blankBetween = true;
        blankPending = false;
        seenText = true;
        if (++run >= 2)
            longBlock = true;
    }
    if (!prefixed && blankBetween && longBlock)
        return InputKind::Dump;
    return InputKind::HexLines;
}

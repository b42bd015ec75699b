// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers shared by the text readers.
#pragma once

#include "codecs.h"
#include "framesink.h"
#include "linesplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace TextInput {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

inline bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

inline QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Pasting into the window decodes the clipboard's UTF-8 and the window reads the box
// back as Latin-1 ("?" for what Latin-1 lacks). Plain ASCII is left as it is.
inline QByteArray asPasted(QByteArrayView text)
{
    for (char c : text) {
        if (quint8(c) >= 0x80)
            return QString::fromUtf8(text).toLatin1();
    }
    return text.toByteArray();
}

inline bool allHex(QByteArrayView text)
{
    for (char c : text) {
        if (hexDigitValue(c) < 0)
            return false;
    }
    return true;
}

inline bool startsWithFend(QByteArrayView text)
{
    return text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '0';
}

inline QString lineWhere(qint64 line)
{
    return QStringLiteral("line %1: ").arg(line);
}

// A line past LineSplitter::maxLineBytes, reported where it was.
inline void dropLongLine(FrameSink &sink, qint64 line)
{
    sink.dropped(
        lineWhere(line)
        + QStringLiteral("line longer than %1 bytes dropped").arg(LineSplitter::maxLineBytes));
}

} // namespace TextInput

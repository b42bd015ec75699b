// SPDX-License-Identifier: GPL-3.0-or-later
// Dump text to frame text and back to spaced hexadecimal.
#include "frametext.h"

namespace {

// White space, NUL and the colon never reach the frame text.
bool isDropped(char c)
{
    switch (c) {
    case '\n':
    case '\t':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case '\0':
    case ':':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray nettoieTrame(QByteArrayView dump)
{
    // Lines split at LF only. Trimming a line first changes nothing here, since every
    // white-space character is dropped anyway, so one pass per line is enough.
    QByteArray trame(dump.size(), Qt::Uninitialized);
    char *out = trame.data();
    const char *const data = dump.data();
    const qsizetype size = dump.size();
    qsizetype lineStart = 0;
    while (lineStart < size) {
        qsizetype lineEnd = lineStart;
        qsizetype from = -1;
        for (; lineEnd < size && data[lineEnd] != '\n'; ++lineEnd) {
            if (from < 0 && data[lineEnd] == ':')
                from = lineEnd; // the line number ends at the first colon
        }
        for (qsizetype i = from < 0 ? lineStart : from; i < lineEnd; ++i) {
            if (!isDropped(data[i]))
                *out++ = data[i];
        }
        lineStart = lineEnd + 1;
    }
    trame.truncate(out - trame.constData());
    return trame;
}

QString espaceHexa(QByteArrayView trame, char separateur)
{
    const QChar sep = QChar::fromLatin1(separateur);
    QString spaced;
    spaced.reserve(trame.size() + (trame.size() + 1) / 2);
    for (qsizetype i = 0; i < trame.size(); ++i) {
        if (i % 2 == 0)
            spaced.append(sep);
        spaced.append(QChar::fromLatin1(trame[i]));
    }
    return spaced;
}

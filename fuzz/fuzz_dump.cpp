// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: dump text (any bytes) to frame text (nettoieTrame) and to spaced
// hexadecimal (espaceHexa).
#include "frametext.h"
#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

namespace {

bool isWhite(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool isRemoved(char c)
{
    return isWhite(c) || c == '\0' || c == ':';
}

// The normalisation written the slow way, as the rule reads: trim the rest, cut a line
// at the next LF, drop what stands before the line's first colon, and strip the
// separators from the whole at the end. nettoieTrame does it in one pass.
QByteArray slowNormalisation(QByteArrayView dump)
{
    QByteArray rest = dump.toByteArray();
    QByteArray joined;
    while (!rest.isEmpty()) {
        qsizetype begin = 0;
        qsizetype end = rest.size();
        while (begin < end && isWhite(rest[begin]))
            ++begin;
        while (end > begin && isWhite(rest[end - 1]))
            --end;
        rest = rest.sliced(begin, end - begin);
        const qsizetype lf = rest.indexOf('\n');
        QByteArray line = lf < 0 ? rest : rest.left(lf);
        rest = lf < 0 ? QByteArray() : rest.sliced(lf);
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0)
            line = line.sliced(colon);
        joined += line;
    }
    QByteArray trame;
    for (char c : joined) {
        if (!isRemoved(c))
            trame += c;
    }
    return trame;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView dump(data, qsizetype(size));
    const QByteArray trame = nettoieTrame(dump);

    for (qsizetype i = 0; i < trame.size(); ++i)
        FUZZ_CHECK(!isRemoved(trame[i]), "byte 0x%02x left at %lld", unsigned(quint8(trame[i])),
                   (long long)i);
    FUZZ_CHECK(trame.size() <= dump.size(), "frame text longer than its dump");
    FUZZ_CHECK(trame == slowNormalisation(dump), "differs from the line-by-line rule");
    FUZZ_CHECK(nettoieTrame(trame) == trame, "normalising twice changes the frame text");

    // A separator before every pair, the first included; a lone last digit gets one too.
    const QString spaced = espaceHexa(trame, ' ');
    const qsizetype n = trame.size();
    FUZZ_CHECK(spaced.size() == n + (n + 1) / 2, "spaced length %lld for %lld digits",
               (long long)spaced.size(), (long long)n);
    for (qsizetype i = 0; i < n; ++i) {
        if (i % 2 == 0)
            FUZZ_CHECK(spaced[i + i / 2] == u' ', "no separator before digit %lld", (long long)i);
        FUZZ_CHECK(spaced[i + i / 2 + 1] == QChar::fromLatin1(trame[i]),
                   "digit %lld not kept as Latin-1", (long long)i);
    }
    return 0;
}

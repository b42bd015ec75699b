// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a hand-typed TM timestamp (any bytes, read as UTF-8, as Latin-1 and as
// raw UTF-16) to seconds and date.
#include "codecs.h"
#include "fuzzcheck.h"
#include "typedtimestamp.h"

#include <QByteArray>
#include <QString>

namespace {

bool isWhite(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

void check(const QString &texte, const char *decoding)
{
    const TypedTimestamp t = litTempsSaisi(texte);
    FUZZ_CHECK(t.date.isValid(), "%s: invalid date", decoding);

    // The typed text as the field reads it: Latin-1, trimmed, without spaces.
    const QByteArray latin = texte.toLatin1();
    qsizetype begin = 0;
    qsizetype end = latin.size();
    while (begin < end && isWhite(latin[begin]))
        ++begin;
    while (end > begin && isWhite(latin[end - 1]))
        --end;
    QByteArray cleaned;
    for (qsizetype i = begin; i < end; ++i) {
        if (latin[i] != ' ')
            cleaned += latin[i];
    }
    FUZZ_CHECK(t.seconds == entier32(cleaned, 0), "%s: not entier32 of the cleaned text", decoding);

    if (cleaned.size() < 8) {
        FUZZ_CHECK(t.seconds == 0 && t.date == QDateTime(QDate(1900, 1, 1), QTime(0, 0)),
                   "%s: %lld characters without the fallbacks", decoding,
                   (long long)cleaned.size());
        return;
    }
    // Four pairs, least significant first; only the first eight characters count.
    quint32 expected = 0;
    bool hex = true;
    for (int pair = 3; pair >= 0; --pair) {
        for (int i = 0; i < 2; ++i) {
            const int d = referenceDigit(cleaned[2 * pair + i]);
            hex = hex && d >= 0;
            expected = expected << 4 | quint32(qMax(d, 0));
        }
    }
    if (!hex)
        expected = 0;
    FUZZ_CHECK(t.seconds == expected, "%s: %u instead of %u", decoding, t.seconds, expected);
    FUZZ_CHECK(t.date.toSecsSinceEpoch() == qint64(expected), "%s: date is not the seconds",
               decoding);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    check(QString::fromUtf8(bytes), "UTF-8");
    check(QString::fromLatin1(bytes), "Latin-1");
    // Raw UTF-16 reaches what no 8-bit decoding gives: lone surrogates, U+FFFF.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < utf16.size(); ++i)
        utf16[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    check(utf16, "UTF-16");
    return 0;
}

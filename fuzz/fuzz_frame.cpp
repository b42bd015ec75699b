// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: frame text (any bytes) through every field of the frame layout, the
// byte counts and the 46 lines of the experiment report.
#include "framelayout.h"
#include "fuzzcheck.h"
#include "report.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>

using namespace FrameLayout;

namespace {

// Value of a run of hexadecimal digits; -1 if any other character is among them.
qint64 hexValue(QByteArrayView digits)
{
    // An empty run gives 0 and not -1, so a field that lies wholly beyond the end of the frame
    // counts as zero in the checks below.
    qint64 value = 0;
    for (char c : digits) {
        if (referenceDigit(c) < 0)
            return -1;
        // For "1f" the value goes from 1 to 1 * 16 + 15 = 31. Callers pass eight digits at most,
        // far from the limit of a qint64.
        value = value * 16 + referenceDigit(c);
    }
    return value;
}

// The characters at [from, from + n) that the frame text holds.
QByteArrayView present(QByteArrayView trame, qsizetype from, qsizetype n)
{
    // Without this return, a start beyond the end would give sliced() a negative length.
    if (from >= trame.size())
        return {};
    return trame.sliced(from, qMin(n, trame.size() - from));
}

// A 16-bit word as its codecs read it: high pair then low pair, what exists of them.
quint32 rawWord(QByteArrayView trame, qsizetype o)
{
    // "3412" becomes "1234", which is 4660. In a frame cut short, "341" becomes "1" + "34", or
    // 0x134 = 308, and "34" alone gives 0x34 = 52.
    const QByteArray digits
        = present(trame, o + 2, 2).toByteArray() + present(trame, o, 2).toByteArray();
    // One bad character makes the whole word 0, not just its own pair.
    const qint64 v = hexValue(digits);
    return v < 0 ? 0 : quint32(v);
}

// A 32-bit field: all eight digits or nothing, pairs in reverse order.
bool whole32(QByteArrayView trame, qsizetype o)
{
    return o + 8 <= trame.size();
}

// Call it only when whole32() is true, as sliced() needs all eight characters to exist. "78563412"
// gives "12345678".
QByteArray reversed32(QByteArrayView trame, qsizetype o)
{
    QByteArray digits;
    for (qsizetype pair = 3; pair >= 0; --pair)
        digits += trame.sliced(o + 2 * pair, 2);
    return digits;
}

// The shunt resistor behind each codec (1 for the voltages).
double resistance(Conversion codec)
{
    // Keyed by the codec itself, so the expected value does not rest on the order of blockWords.
    // The value 1 lets voltages and currents share one formula in checkMeasurements.
    const struct
    {
        Conversion codec;
        double ohms;
    } resistors[] = {{convTension, 1},
                     {convCourant4200, 4200},
                     {convCourant5640, 5640},
                     {convCourant8200k, 8200000},
                     {convCourant18040k, 18040000}};
    for (const auto &r : resistors) {
        if (r.codec == codec)
            return r.ohms;
    }
    // fuzzFail must not return, since no value follows it. A codec added to blockWords without a
    // row in this table ends here.
    fuzzFail(__FILE__, __LINE__, "resistance", "a block word without a known codec");
}

// An address takes 14 digits, two for each of its seven characters, and the text has seven
// characters even when the frame ends early.
void checkAddress(QByteArrayView trame, const Field &field, const char *name)
{
    const QString text = decodeIndicatif(trame, field.offset);
    FUZZ_CHECK(text.size() == 7, "%s: %lld characters", name, (long long)text.size());
    for (int k = 0; k < 7; ++k) {
        const qint64 byte = hexValue(present(trame, field.offset + 2 * k, 2));
        // Each byte holds its character shifted left by one: "82" is 130, and 130 >> 1 = 65, the
        // letter A. A pair that is missing or not hexadecimal must give character 0.
        const ushort expected = byte < 0 ? 0 : ushort(byte >> 1);
        FUZZ_CHECK(text[k].unicode() == expected, "%s: character %d is U+%04x, not U+%04x", name, k,
                   text[k].unicode(), expected);
    }
}

// The type is matched without regard to case, but the label must show the digits in lower case:
// "0F" gives letter B and "Trame type B (0f)". A frame that ends after one digit of the type
// matches none of the three and takes the error branch.
void checkFrameType(QByteArrayView trame)
{
    const QString letter = lettreTypeTrame(trame, frameType.offset);
    const QString label = libelleTypeTrame(trame, frameType.offset);
    const QByteArrayView digits = present(trame, frameType.offset, 2);
    const QByteArray lower = digits.toByteArray().toLower();
    const char *expected = lower == "00" ? "A"
        : lower == "0f"                  ? "B"
        : lower == "ff"                  ? "C"
                                         : nullptr;
    if (expected) {
        FUZZ_CHECK(letter == QLatin1String(expected), "type letter");
        FUZZ_CHECK(label
                       == QLatin1String("Trame type %1 (%2)")
                              .arg(QLatin1String(expected), QLatin1String(lower)),
                   "type label");
        return;
    }
    FUZZ_CHECK(letter == QLatin1String("Erreur"), "type letter of an unknown type");
    // The two characters read follow the error text, code 0 for one beyond the end.
    QString read;
    // When the frame ends after a single "0", the label is "Erreur trame0" followed by a null
    // character, so its length stays the same.
    for (int i = 0; i < 2; ++i)
        read += QChar::fromLatin1(i < digits.size() ? digits[i] : '\0');
    FUZZ_CHECK(label == QLatin1String("Erreur trame") + read, "type label of an unknown type");
}

// Reads one field through hexa32, entier32 and dateTM and checks that the three agree with each
// other and with the characters in the frame.
void checkWord32(QByteArrayView trame, const Field &field, const char *name)
{
    const QString hex = hexa32(trame, field.offset);
    const quint32 number = entier32(trame, field.offset);
    const QDateTime date = dateTM(trame, field.offset);
    FUZZ_CHECK(hex.size() == 8, "%s: hexa32 of %lld characters", name, (long long)hex.size());
    FUZZ_CHECK(date.isValid(), "%s: invalid date", name);
    // A short field is not the same as a field of zeros: both give number 0, but the short one
    // must give the date of 1900, while eight zeros must give second 0 of the epoch.
    if (!whole32(trame, field.offset)) {
        FUZZ_CHECK(hex == QLatin1String("00000000") && number == 0
                       && date == QDateTime(QDate(1900, 1, 1), QTime(0, 0)),
                   "%s: short field without its fallbacks", name);
        return;
    }
    const QByteArray digits = reversed32(trame, field.offset);
    // hexa32 passes on characters that are not hexadecimal, whereas entier32 must turn such a
    // field into 0.
    FUZZ_CHECK(hex == QString::fromLatin1(digits), "%s: hexa32 is not the reversed pairs", name);
    // Eight digits can reach 0xffffffff, which fits a qint64, so -1 stays free to mean a bad
    // character.
    const qint64 value = hexValue(digits);
    FUZZ_CHECK(number == quint32(value < 0 ? 0 : value), "%s: entier32 %u", name, number);
    FUZZ_CHECK(date.toSecsSinceEpoch() == qint64(number), "%s: dateTM is not entier32", name);
}

// Checks each measurement twice: first its range, then its value worked out again from the raw
// word in the frame.
void checkMeasurements(QByteArrayView trame, const Measurements &m)
{
    for (int t = 0; t < temperatureCount; ++t) {
        const double v = m.temperatures[t];
        const quint32 raw = rawWord(trame, temperatureOffset(t));
        // The limits are those of a signed 16-bit word in quarters: -32768 / 4 = -8192 and 32767 /
        // 4 = 8191.75.
        FUZZ_CHECK(std::isfinite(v) && v >= -8192 && v <= 8191.75 && v * 4 == std::floor(v * 4),
                   "temperature %d is %g", t, v);
        // Word 0xfff6 is 65526; less 65536 that is -10, hence -2.5. The double in the second
        // branch makes the whole conditional a double, so a raw 5 gives 1.25 and not 1.
        FUZZ_CHECK(v == (raw < 0x8000 ? raw : double(raw) - 65536) / 4,
                   "temperature %d: %g from word %u", t, v, raw);
    }
    // The largest word gives 327675 / 1024, just under 320. Dividing it by the resistance gives
    // the limit for a current.
    const double fullScaleVolts = 65535 * 5 / 1024.0;
    for (int b = 0; b < blockCount; ++b) {
        for (int w = 0; w < wordsPerBlock; ++w) {
            const BlockWord &word = blockWords[w];
            const double v = m.value(b, word.component, word.key);
            // The codec is chosen per block, so the same word may go through a different resistor
            // in each experiment.
            const double r = resistance(word.codec[b]);
            const quint32 raw = rawWord(trame, blockWordOffset(b, w));
            FUZZ_CHECK(std::isfinite(v) && v >= 0 && v <= fullScaleVolts / r,
                       "block %d word %d is %g", b, w, v);
            // Word 1024 is 5 V, or 5 / 4200 = 0.00119 A behind 4200 ohms. The product raw * 5 is
            // an integer but stays below 2^32.
            const double expected = raw * 5 / 1024.0 / r;
            // The tolerance is relative, leaving room for a few rounding steps of a double. For
            // word 0 it is zero, so the value must be exactly 0.
            FUZZ_CHECK(std::fabs(v - expected) <= 1e-15 * expected,
                       "block %d word %d: %g from word %u", b, w, v, raw);
        }
    }
}

// A value text of the report: a plain number with six significant digits at most.
void checkValue(const QString &text, double expected, int line)
{
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    const QByteArray latin = text.toLatin1();
    FUZZ_CHECK(ok && !text.isEmpty() && !text.contains(u' ') && !text.contains(u'\t')
                   && std::isfinite(parsed),
               "line %d: value text \"%s\" is not a number", line, latin.constData());
    // Rounding to six digits is off by half a unit of the sixth at most, which weighs most when
    // the first digit is 1: 0.000005 in 1.00000. An expected 0 must read back as exactly 0.
    FUZZ_CHECK(std::fabs(parsed - expected) <= 5e-6 * std::fabs(expected),
               "line %d: \"%s\" for %.17g", line, latin.constData(), expected);
}

// Splits `line` into prefix, value, middle, value, ..., suffix and checks each value.
void checkPieces(const QString &line, int number, const QString &prefix, const QString &between,
                 const QString &suffix, std::initializer_list<double> values)
{
    const QByteArray latin = line.toLatin1();
    // The length test keeps a short line from matching prefix and suffix with the same characters,
    // which would give mid() a negative length.
    FUZZ_CHECK(line.startsWith(prefix) && line.endsWith(suffix)
                   && line.size() >= prefix.size() + suffix.size(),
               "line %d: \"%s\" lacks its label or unit", number, latin.constData());
    QString rest = line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
    qsizetype i = 0;
    for (double expected : values) {
        // i is raised first and so counts from 1. The last value takes all that remains, so any
        // surplus text on the line makes its number unreadable and fails.
        const bool last = ++i == qsizetype(values.size());
        // No value text holds a space or a tab, so the first match is the separator.
        const qsizetype cut = last ? rest.size() : rest.indexOf(between);
        FUZZ_CHECK(cut >= 0, "line %d: \"%s\" lacks a separator", number, latin.constData());
        checkValue(rest.left(cut), expected, number);
        rest = last ? QString() : rest.mid(cut + between.size());
    }
}

// Checks the 19 lines of one component. The parameter first counts lines from 1, as the messages
// do, so lines[first - 1] is the heading.
void checkSection(const QStringList &lines, const Measurements &m, Component component, int first,
                  const QString &heading, const QString &firstVoltageUnit,
                  const QString &lowSideSeparator)
{
    const QString experiments = QStringLiteral("      \tExperience 1   \tExperience 2");
    FUZZ_CHECK(lines[first - 1] == heading, "line %d: heading", first);
    FUZZ_CHECK(lines[first] == QString(), "line %d not empty", first + 1);
    FUZZ_CHECK(lines[first + 1] == experiments, "line %d: experiment heading", first + 2);
    for (int blank : {first + 6, first + 11, first + 16, first + 17})
        FUZZ_CHECK(lines[blank] == QString(), "line %d not empty", blank + 1);

    // The labels must follow the order of Key, as one index k picks the label, the row and the
    // measurement.
    const QString labels[keyCount]
        = {QStringLiteral("Iccp :\t"), QStringLiteral("Iccm :\t"), QStringLiteral("Iinp :\t"),
           QStringLiteral("Iinm :\t"), QStringLiteral("Vsh1 :\t"), QStringLiteral("Vsh2 :\t"),
           QStringLiteral("Vsh3 :\t"), QStringLiteral("Vsh4 :\t"), QStringLiteral("Vsl1 :\t"),
           QStringLiteral("Vsl2 :\t"), QStringLiteral("Vsl3 :\t"), QStringLiteral("Vsl4 :\t")};
    // Lines of the rows from the section's first line: four currents, a blank line, four
    // high-side voltages, a blank line, four low-side voltages.
    const int rowLine[keyCount] = {3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16};
    for (int k = 0; k < keyCount; ++k) {
        const Key key = Key(k);
        const int number = first + rowLine[k];
        // These two range tests need the currents first in Key and the low-side voltages last.
        const bool current = key <= Key::Iinm;
        const QString unit1 = current ? QStringLiteral(" A") : firstVoltageUnit;
        const QString separator = key >= Key::Vsl1 ? lowSideSeparator : QStringLiteral("\t");
        const QString unit2 = current ? QStringLiteral(" A") : QStringLiteral(" V    ");
        checkPieces(lines[number - 1], number, labels[k], unit1 + separator, unit2,
                    {m.value(0, component, key), m.value(1, component, key)});
    }
}

// The line count is checked first, because the lines are then read by fixed index, here and in
// checkSection.
void checkReport(QByteArrayView trame, const Measurements &m)
{
    const QStringList lines = rapportExperience(trame);
    FUZZ_CHECK(lines.size() == 46, "%lld report lines", (long long)lines.size());

    FUZZ_CHECK(lines[0] == QString(80, u'*'), "line 1: separator");
    const QString dateLabel = QStringLiteral("Date de l'experience : \t");
    FUZZ_CHECK(lines[1].startsWith(dateLabel), "line 2: date label");
    const QString format = QStringLiteral("d MMM yyyy h:m:s");
    // The date is parsed back instead of compared as text. The text names no time zone, so day and
    // time of day are compared, not the instant.
    const QDateTime shown = QDateTime::fromString(lines[1].mid(dateLabel.size()), format);
    const QDateTime date = dateTM(trame, experimentDate.offset);
    FUZZ_CHECK(shown.isValid() && shown.date() == date.date() && shown.time() == date.time(),
               "line 2: date text \"%s\"", lines[1].toLatin1().constData());
    FUZZ_CHECK(lines[2].isEmpty(), "line 3 not empty");
    FUZZ_CHECK(lines[3] == QStringLiteral("   \tTemperature \tMoyenne \t\tEcart-type"),
               "line 4: temperature heading");
    // Three values per sensor stand in a row: 0 to 2 belong to sensor 1 and 3 to 5 to sensor 2.
    const double *t = m.temperatures;
    checkPieces(lines[4], 5, QStringLiteral("Capteur 1 : \t"), QStringLiteral(" deg \t\t"),
                QStringLiteral(" deg"), {t[0], t[1], t[2]});
    checkPieces(lines[5], 6, QStringLiteral("Capteur 2 : \t"), QStringLiteral(" deg \t\t"),
                QStringLiteral(" deg"), {t[3], t[4], t[5]});
    FUZZ_CHECK(lines[6].isEmpty() && lines[7].isEmpty(), "lines 7, 8 not empty");

    const QString underline(73, u'_');
    checkSection(lines, m, Component::LM139, 9, QStringLiteral("LM 139 ") + underline,
                 QStringLiteral(" V     "), QStringLiteral("\t"));
    checkSection(lines, m, Component::LM124, 28, QStringLiteral("LM 124 ") + underline,
                 QStringLiteral(" V          "), QStringLiteral("\t\t"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

// Takes the data as frame text without any filter, so empty, short and non-hexadecimal frames go
// through every check. The view does not own the bytes, which are valid only during this call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView trame(data, qsizetype(size));

    checkAddress(trame, destination, "destination");
    checkAddress(trame, source, "source");
    checkFrameType(trame);
    checkWord32(trame, tmTimestamp, "TM timestamp");
    checkWord32(trame, experimentDate, "experiment date");

    FUZZ_CHECK(octetsTotal(trame) == trame.size() / 2, "total bytes");
    // The result may be negative: 41 characters are 20 bytes and give 0, but an empty frame must
    // give -20.
    FUZZ_CHECK(octetsDonnees(trame) == trame.size() / 2 - 20, "data bytes");

    const Measurements m = readMeasurements(trame);
    // The measurements are checked against the raw words before the report is checked against
    // them, so a decoding error shows here first.
    checkMeasurements(trame, m);
    checkReport(trame, m);
    return 0;
}

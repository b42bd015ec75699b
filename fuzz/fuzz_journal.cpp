// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: frame text (any bytes) to the serialised XML journal, read back with a
// standard XML parser.
#include "framelayout.h"
#include "fuzzcheck.h"
#include "journal.h"

#include <QHash>
#include <QXmlStreamReader>

#include <cmath>

using namespace FrameLayout;

namespace {

// The elements of every journal, in document order.
const char *const elementOrder[]
    = {"meravok",      "callfrom",    "callto",  "timestamp", "datafilename", "AX25",
       "Destinataire", "Expediteur",  "Control", "PID",       "FCS",          "CarteExperience",
       "Temperature",  "Temperature", "Mesure",  "Courant",   "Tension",      "Mesure",
       "Courant",      "Tension",     "Mesure",  "Courant",   "Tension",      "Mesure",
       "Courant",      "Tension"};
// Taken from the array, so the limit inside the loop and the final count follow any change to the
// list.
constexpr int elementCount = sizeof(elementOrder) / sizeof(elementOrder[0]);
// A total for the whole document. The lookups by name cover 62 of them: 48 voltages and currents,
// 8 on the temperatures, 4 on the addresses and 2 on the root. The total notices a change among
// the other eight.
constexpr int attributeCount = 70;

// What the journal makes of a decoded address text: the control characters that XML
// cannot hold become "?".
QString xmlText(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        // Tab, LF and CR are the only characters below 0x20 that XML 1.0 allows, so they must come
        // through unchanged.
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u'?';
    }
    return out;
}

// The journal narrows the double to a float before printing it, so the expected value is narrowed
// in the same way. The relative tolerance makes an expected 0 match only 0.
void checkMeasure(const QString &name, const QString &text, double value)
{
    // Single precision, six significant digits.
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    const double expected = double(float(value));
    FUZZ_CHECK(ok && std::isfinite(parsed)
                   && std::fabs(parsed - expected) <= 5e-6 * std::fabs(expected),
               "attribute %s=\"%s\" for %.9g", name.toLatin1().constData(),
               text.toLatin1().constData(), expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useTestTimeZone();
    return 0;
}

// Writes the journal from the decoded frame, parses it back and compares it with values obtained
// straight from the field decoders, without decodeTrame. An error made while a value passes
// through the decoded frame or the writer therefore shows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView trame(data, qsizetype(size));
    // A fixed clock makes the output depend on the frame alone and lets the timestamp and the file
    // name be checked exactly.
    const QDateTime horloge(QDate(2026, 12, 14), QTime(10, 41, 27));
    const QByteArray text = journalText(decodeTrame(trame), horloge);

    const QString to = decodeIndicatif(trame, destination.offset);
    const QString from = decodeIndicatif(trame, source.offset);
    const Measurements m = readMeasurements(trame);

    QXmlStreamReader xml(text);
    int elements = 0;
    int attributes = 0;
    // Elements repeat under the same names, so their position tells which sensor or block they
    // belong to. These two counters keep that position.
    int temperature = 0;
    int mesure = 0;
    QHash<QString, QString> texts;
    QString current;
    // atEnd() also becomes true on a parse error, so a malformed journal ends the loop and is
    // reported by the hasError() check after it.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            // The parser may deliver one text in several pieces, so they are joined.
            texts[current] += xml.text().toString();
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            current.clear(); // the indent that follows belongs to no text element
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        current = xml.name().toString();
        // This must come before the next check, which uses the count as an index into
        // elementOrder.
        FUZZ_CHECK(elements < elementCount, "more than %d elements", elementCount);
        FUZZ_CHECK(current == QLatin1String(elementOrder[elements]), "element %d is <%s>",
                   elements + 1, current.toLatin1().constData());
        ++elements;
        const QXmlStreamAttributes attrs = xml.attributes();
        attributes += int(attrs.size());
        // A missing attribute fails here by name; otherwise value() would return an empty string,
        // just as for an empty attribute.
        const auto attr = [&](const char *name) {
            const QLatin1String key(name);
            FUZZ_CHECK(attrs.hasAttribute(key), "<%s> without %s", current.toLatin1().constData(),
                       name);
            return attrs.value(key).toString();
        };

        if (current == QLatin1String("meravok")) {
            FUZZ_CHECK(attr("typetrame") == lettreTypeTrame(trame, frameType.offset), "typetrame");
            FUZZ_CHECK(attr("date") == QString::number(entier32(trame, tmTimestamp.offset)),
                       "date");
        } else if (current == QLatin1String("Destinataire")
                   || current == QLatin1String("Expediteur")) {
            const QString &address = current == QLatin1String("Destinataire") ? to : from;
            // The first six characters are the callsign and the seventh is the SSID. A parser
            // turns a literal tab or line break in an attribute into a space, so this comparison
            // holds only if the journal writes them as character references.
            FUZZ_CHECK(attr("callsign") == xmlText(address.left(6)), "callsign of <%s>",
                       current.toLatin1().constData());
            FUZZ_CHECK(attr("SSID") == xmlText(address.mid(6, 1)), "SSID of <%s>",
                       current.toLatin1().constData());
        } else if (current == QLatin1String("Temperature")) {
            const char *names[] = {"valeur", "moyenne", "ecartype"};
            for (int i = 0; i < 3; ++i)
                checkMeasure(QLatin1String(names[i]), attr(names[i]),
                             m.temperatures[3 * temperature + i]);
            // The counter goes from 0 to 1 after picking values 0 to 2, and from 1 to 2 after
            // values 3 to 5, so capteur counts from 1. The increment stands inside the check,
            // which must evaluate its condition exactly once.
            FUZZ_CHECK(attr("capteur") == QString::number(++temperature), "capteur");
        } else if (current == QLatin1String("Mesure")) {
            ++mesure;
        } else if (current == QLatin1String("Courant") || current == QLatin1String("Tension")) {
            // LM124 experiences 1 and 2, then LM139.
            const Component component = mesure <= 2 ? Component::LM124 : Component::LM139;
            // mesure already counts the enclosing element: the third gives LM139 and block 0, the
            // fourth LM139 and block 1.
            const int block = (mesure - 1) % 2;
            const bool courant = current == QLatin1String("Courant");
            // Keys 0 to 3 are the currents, and those from 4 up to keyCount the voltages.
            for (int k = courant ? 0 : 4; k < (courant ? 4 : keyCount); ++k) {
                const char *name = keyName(Key(k));
                checkMeasure(QLatin1String(name), attr(name), m.value(block, component, Key(k)));
            }
        }
    }
    FUZZ_CHECK(!xml.hasError(), "not well-formed: %s (line %lld)",
               xml.errorString().toLatin1().constData(), (long long)xml.lineNumber());
    // The loop only catches an element too many or out of place; a journal that stops early is
    // caught here.
    FUZZ_CHECK(elements == elementCount, "%d elements", elements);
    FUZZ_CHECK(attributes == attributeCount, "%d attributes", attributes);

    // The texts are compared after the loop, once all their pieces are joined. A missing element
    // would give an empty string.
    FUZZ_CHECK(texts.value(QStringLiteral("callfrom")) == xmlText(from.left(6)), "callfrom text");
    FUZZ_CHECK(texts.value(QStringLiteral("callto")) == xmlText(to.left(6)), "callto text");
    FUZZ_CHECK(texts.value(QStringLiteral("timestamp"))
                   == QString::number(horloge.toSecsSinceEpoch()),
               "timestamp text");
    // The name is built from the clock above: day, month, two-digit year, then hours, minutes and
    // seconds.
    FUZZ_CHECK(texts.value(QStringLiteral("datafilename"))
                   == QLatin1String("meravok-14-12-26-10-41-27.bin"),
               "datafilename text");
    return 0;
}

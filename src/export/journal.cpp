// SPDX-License-Identifier: GPL-3.0-or-later
// The XML journal of one frame.
#include "journal.h"

#include "safefile.h"

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

// XML 1.0 has no place for the C0 controls but tab, line feed and carriage return.
QString xmlSafe(QString s)
{
    for (QChar &c : s) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u'?';
    }
    return s;
}

// The journal stores measurements in single precision, written with six significant
// digits (Qt's float text form would give eight).
QString singlePrecision(double value)
{
    return QString::number(double(float(value)), 'g', 6);
}

// Writes elements one per line, one space of indent per level, and escapes as Qt's DOM
// serialiser does, so that the text reads back to the same document.
class XmlText
{
public:
    void open(QLatin1String name)
    {
        startTag(name);
        m_text.append(">\n");
        ++m_depth;
    }
    void close(QLatin1String name)
    {
        --m_depth;
        indent();
        m_text.append("</").append(name.data(), name.size()).append(">\n");
    }
    // <name a="..." b="..."/>
    void empty(QLatin1String name)
    {
        startTag(name);
        m_text.append("/>\n");
    }
    void textElement(QLatin1String name, const QString &text)
    {
        startTag(name);
        m_text.append('>');
        escape(text, false);
        m_text.append("</").append(name.data(), name.size()).append(">\n");
    }
    // Attributes of the next start tag, in the order given.
    void attribute(QLatin1String name, const QString &value)
    {
        m_attributes.append(' ').append(name.data(), name.size()).append("=\"");
        escape(value, true);
        m_attributes.append('"');
    }
    QByteArray text() const { return m_text; }

private:
    void indent() { m_text.append(QByteArray(m_depth, ' ')); }
    void startTag(QLatin1String name)
    {
        indent();
        m_text.append('<').append(name.data(), name.size()).append(m_attributes);
        m_attributes.clear();
    }
    void escape(const QString &value, bool attribute)
    {
        QByteArray &out = attribute ? m_attributes : m_text;
        const QByteArray utf8 = value.toUtf8();
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            switch (c) {
            case '<':
                out.append("&lt;");
                break;
            case '&':
                out.append("&amp;");
                break;
            case '>':
                if (i >= 2 && utf8[i - 1] == ']' && utf8[i - 2] == ']')
                    out.append("&gt;");
                else
                    out.append(c);
                break;
            case '"':
                out.append(attribute ? "&quot;" : "\"");
                break;
            case '\r':
                out.append("&#xd;");
                break;
            case '\n':
                out.append(attribute ? "&#xa;" : "\n");
                break;
            case '\t':
                out.append(attribute ? "&#x9;" : "\t");
                break;
            default:
                out.append(c);
            }
        }
    }

    QByteArray m_text;
    QByteArray m_attributes;
    int m_depth = 0;
};

void station(XmlText &xml, QLatin1String name, const Address &address)
{
    xml.attribute(QLatin1String("callsign"), xmlSafe(address.text().left(6)));
    xml.attribute(QLatin1String("SSID"), xmlSafe(address.text().mid(6, 1)));
    xml.empty(name);
}

} // namespace

QString journalBaseName(const QDateTime &horloge)
{
    return QLatin1String("meravok-") + horloge.toString(QStringLiteral("dd-MM-yy-hh-mm-ss"));
}

QString journalFileName(const QDateTime &horloge)
{
    return journalBaseName(horloge) + QLatin1String(".xml");
}

QByteArray journalText(const DecodedFrame &frame, const QDateTime &horloge)
{
    using namespace FrameLayout;
    const Measurements &m = frame.measurements;

    XmlText xml;
    xml.attribute(QLatin1String("typetrame"), frameTypeLetter(frame.type));
    xml.attribute(QLatin1String("date"), QString::number(frame.tmTimestamp.seconds));
    xml.open(QLatin1String("meravok"));
    xml.textElement(QLatin1String("callfrom"), xmlSafe(frame.source.text().left(6)));
    xml.textElement(QLatin1String("callto"), xmlSafe(frame.destination.text().left(6)));
    // The journal's timestamp is the 32-bit unsigned value the window has always written;
    // a clock outside it (before 1970, after 2106-02-07) is written whole, signed, rather
    // than wrapped into a wrong date.
    const qint64 seconds = horloge.toSecsSinceEpoch();
    xml.textElement(QLatin1String("timestamp"), QString::number(seconds));
    xml.textElement(QLatin1String("datafilename"),
                    journalBaseName(horloge) + QLatin1String(".bin"));

    xml.open(QLatin1String("AX25"));
    station(xml, QLatin1String("Destinataire"), frame.destination);
    station(xml, QLatin1String("Expediteur"), frame.source);
    // Control, PID and FCS are not decoded: the elements stay empty.
    for (const char *name : {"Control", "PID", "FCS"})
        xml.empty(QLatin1String(name));
    xml.close(QLatin1String("AX25"));

    xml.open(QLatin1String("CarteExperience"));
    for (int sensor = 1; sensor <= sensorCount; ++sensor) {
        xml.attribute(QLatin1String("capteur"), QString::number(sensor));
        for (int s = 0; s < statisticCount; ++s) {
            const Statistic statistic = Statistic(s);
            xml.attribute(QLatin1String(statisticJournalName(statistic)),
                          singlePrecision(m.temperatures[temperatureIndex(sensor, statistic)]));
        }
        xml.empty(QLatin1String("Temperature"));
    }
    for (Component component : components) {
        for (int block = 0; block < blockCount; ++block) {
            xml.attribute(QLatin1String("composant"), QLatin1String(componentName(component)));
            xml.attribute(QLatin1String("experience"), QString::number(block + 1));
            xml.open(QLatin1String("Mesure"));
            for (Quantity q : {Quantity::Current, Quantity::Voltage}) {
                for (int k = 0; k < keyCount; ++k) {
                    const Key key = Key(k);
                    if (quantity(key) == q)
                        xml.attribute(QLatin1String(keyName(key)),
                                      singlePrecision(m.value(block, component, key)));
                }
                xml.empty(QLatin1String(q == Quantity::Current ? "Courant" : "Tension"));
            }
            xml.close(QLatin1String("Mesure"));
        }
    }
    xml.close(QLatin1String("CarteExperience"));
    xml.close(QLatin1String("meravok"));
    return xml.text();
}

QDomDocument buildJournal(QByteArrayView trame, const QDateTime &horloge)
{
    QDomDocument doc(QStringLiteral(""));
    doc.setContent(journalText(decodeTrame(trame), horloge));
    return doc;
}

bool saveJournal(const QString &path, const QByteArray &text, QString *reason)
{
    QString why;
    if (writeWholeFile(path, text, true, &why) == WholeFile::Written)
        return true;
    if (reason)
        *reason = why;
    return false;
}

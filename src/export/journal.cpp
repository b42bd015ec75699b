// The XML journal of one frame.
#include "journal.h"

#include "framelayout.h"

#include <QSaveFile>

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
// digits (the toolkit's float text form would give eight).
QString singlePrecision(double value)
{
    return QString::number(double(float(value)), 'g', 6);
}

QDomElement textElement(QDomDocument &doc, const QString &name, const QString &text)
{
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    return e;
}

QDomElement station(QDomDocument &doc, const QString &name, const QString &address)
{
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("callsign"), xmlSafe(address.left(6)));
    e.setAttribute(QStringLiteral("SSID"), xmlSafe(address.mid(6, 1)));
    return e;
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

QDomDocument buildJournal(QByteArrayView trame, const QDateTime &horloge)
{
    using namespace FrameLayout;

    const QString to = decodeIndicatif(trame, destination.offset);
    const QString from = decodeIndicatif(trame, source.offset);
    const Measurements m = readMeasurements(trame);

    QDomDocument doc(QStringLiteral(""));
    QDomElement root = doc.createElement(QStringLiteral("meravok"));
    root.setAttribute(QStringLiteral("typetrame"), lettreTypeTrame(trame, frameType.offset));
    root.setAttribute(QStringLiteral("date"), QString::number(entier32(trame, tmTimestamp.offset)));
    doc.appendChild(root);

    root.appendChild(textElement(doc, QStringLiteral("callfrom"), xmlSafe(from.left(6))));
    root.appendChild(textElement(doc, QStringLiteral("callto"), xmlSafe(to.left(6))));
    root.appendChild(textElement(doc, QStringLiteral("timestamp"),
                                 QString::number(quint32(horloge.toSecsSinceEpoch()))));
    root.appendChild(textElement(doc, QStringLiteral("datafilename"),
                                 journalBaseName(horloge) + QLatin1String(".bin")));

    QDomElement ax25 = doc.createElement(QStringLiteral("AX25"));
    ax25.appendChild(station(doc, QStringLiteral("Destinataire"), to));
    ax25.appendChild(station(doc, QStringLiteral("Expediteur"), from));
    // Control, PID and FCS are not decoded: the elements stay empty.
    for (const char *name : {"Control", "PID", "FCS"})
        ax25.appendChild(doc.createElement(QString::fromLatin1(name)));
    root.appendChild(ax25);

    QDomElement board = doc.createElement(QStringLiteral("CarteExperience"));
    const char *temperatureAttributes[] = {"valeur", "moyenne", "ecartype"};
    for (int sensor = 0; sensor < 2; ++sensor) {
        QDomElement e = doc.createElement(QStringLiteral("Temperature"));
        e.setAttribute(QStringLiteral("capteur"), QString::number(sensor + 1));
        for (int i = 0; i < 3; ++i)
            e.setAttribute(QString::fromLatin1(temperatureAttributes[i]),
                           singlePrecision(m.temperatures[3 * sensor + i]));
        board.appendChild(e);
    }
    for (Component component : {Component::LM124, Component::LM139}) {
        for (int block = 0; block < blockCount; ++block) {
            QDomElement mesure = doc.createElement(QStringLiteral("Mesure"));
            mesure.setAttribute(QStringLiteral("composant"),
                                QString::fromLatin1(componentName(component)));
            mesure.setAttribute(QStringLiteral("experience"), QString::number(block + 1));
            QDomElement courant = doc.createElement(QStringLiteral("Courant"));
            QDomElement tension = doc.createElement(QStringLiteral("Tension"));
            for (int k = 0; k < keyCount; ++k) {
                const Key key = Key(k);
                QDomElement &target = key <= Key::Iinm ? courant : tension;
                target.setAttribute(QString::fromLatin1(keyName(key)),
                                    singlePrecision(m.value(block, component, key)));
            }
            mesure.appendChild(courant);
            mesure.appendChild(tension);
            board.appendChild(mesure);
        }
    }
    root.appendChild(board);
    return doc;
}

QByteArray journalText(const QDomDocument &journal)
{
    return journal.toByteArray(1);
}

bool saveJournal(const QString &path, const QByteArray &text, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size()
        || !file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

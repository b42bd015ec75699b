// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an XML document back with a conforming parser, for tests of the journal
// writers: each element in document order with its path, attributes and text.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

struct XmlElement
{
    QString path; // names from the root, joined by "/"
    QMap<QString, QString> attributes;
    QString text;

    bool operator==(const XmlElement &o) const
    {
        return path == o.path && attributes == o.attributes && text == o.text;
    }
};

// An empty list when the document does not parse.
inline QList<XmlElement> parseXml(const QByteArray &xml)
{
    QList<XmlElement> elements;
    QStringList path;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            path << reader.name().toString();
            XmlElement e {path.join(u'/'), {}, {}};
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            elements << e;
            break;
        }
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                elements.last().text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        qWarning("XML error: %s at line %lld", qPrintable(reader.errorString()),
                 reader.lineNumber());
    return reader.hasError() ? QList<XmlElement>() : elements;
}

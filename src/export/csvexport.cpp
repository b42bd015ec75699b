// SPDX-License-Identifier: GPL-3.0-or-later
// Appending the report text to a file of the user's choice.
#include "csvexport.h"

#include "safefile.h"

#include <QStringEncoder>

QString csvFileName(const QString &chosen)
{
    return chosen.endsWith(QLatin1String(".csv")) ? chosen : chosen + QLatin1String(".csv");
}

QByteArray csvExportBytes(const QString &report)
{
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(QString::fromLatin1(report.toLatin1()));
    bytes.append('\n');
    return bytes;
}

bool appendToFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    // No text mode: line feeds stay single bytes on every platform.
    QString why;
    if (appendWhole(path, bytes, &why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

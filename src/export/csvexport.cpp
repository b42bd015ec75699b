// SPDX-License-Identifier: GPL-3.0-or-later
// Appending the report text to a file of the user's choice.
#include "csvexport.h"

#include <QFile>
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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

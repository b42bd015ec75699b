// SPDX-License-Identifier: GPL-3.0-or-later
// Appending the report text to a file of the user's choice.
#pragma once

#include <QByteArray>
#include <QString>

// The name as chosen, with ".csv" added unless it already ends so (case matters:
// "rapport.CSV" becomes "rapport.CSV.csv").
QString csvFileName(const QString &chosen);

// The report reduced to the Latin-1 repertoire (any other character becomes "?"),
// encoded in the system's encoding and followed by one line feed.
QByteArray csvExportBytes(const QString &report);

// Appends the bytes to the file, creating it if needed, in one go; on failure the file
// is left as it was and `reason` says why.
bool appendToFile(const QString &path, const QByteArray &bytes, QString *reason);

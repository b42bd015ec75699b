// The XML journal of one frame: its name, its document and its atomic save.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QDomDocument>
#include <QString>

// "meravok-dd-MM-yy-hh-mm-ss" of the clock reading; the journal file adds ".xml",
// the data file that the journal names adds ".bin".
QString journalBaseName(const QDateTime &horloge);
QString journalFileName(const QDateTime &horloge);

// The journal of a frame text, every time-related item from the one clock reading.
// The document is always well-formed: characters that XML cannot hold, such as the
// code-0 characters of a short address field, are written as "?".
QDomDocument buildJournal(QByteArrayView trame, const QDateTime &horloge);

// The serialised journal: one space of indent per level, no XML declaration.
QByteArray journalText(const QDomDocument &journal);

// Writes the text to the path atomically: on failure, nothing is left behind and an
// earlier file of that name is untouched. On failure `reason` says why.
bool saveJournal(const QString &path, const QByteArray &text, QString *reason);

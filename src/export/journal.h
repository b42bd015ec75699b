// SPDX-License-Identifier: GPL-3.0-or-later
// The XML journal of one frame: its name, its text and its atomic save.
#pragma once

#include "decodedframe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QDomDocument>
#include <QString>

// "meravok-dd-MM-yy-hh-mm-ss" of the clock reading; the journal file adds ".xml",
// the data file that the journal names adds ".bin".
QString journalBaseName(const QDateTime &horloge);
QString journalFileName(const QDateTime &horloge);

// The journal of a decoded frame, every time-related item from the one clock reading:
// one space of indent per level, no XML declaration, attributes in a fixed order, so
// that the same frame and clock always give the same bytes. The document is always
// well-formed: characters that XML cannot hold, such as the code-0 characters of a
// short address field, are written as "?".
QByteArray journalText(const DecodedFrame &frame, const QDateTime &horloge);

// The journal of a frame text read as the window reads it, as a DOM document.
QDomDocument buildJournal(QByteArrayView trame, const QDateTime &horloge);

// Writes the text to the path atomically: on failure, nothing is left behind and an
// earlier file of that name is untouched; a symbolic link at the name is replaced, never
// followed. On failure `reason` says why.
bool saveJournal(const QString &path, const QByteArray &text, QString *reason);

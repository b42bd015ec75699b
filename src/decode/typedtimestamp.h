// SPDX-License-Identifier: GPL-3.0-or-later
// A TM timestamp typed by hand, read like the frame's timestamp field: four byte
// pairs, least significant first.
#pragma once

#include <QDateTime>
#include <QString>

struct TypedTimestamp
{
    quint32 seconds;
    QDateTime date;
};

// Characters above U+00FF become "?"; white space goes from both ends and every
// space from the middle. Short text gives 0 and midnight of 1 January 1900, a
// non-hexadecimal digit among the first eight 0 and the epoch.
TypedTimestamp litTempsSaisi(const QString &texte);

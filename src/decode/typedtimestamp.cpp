// SPDX-License-Identifier: GPL-3.0-or-later
// A TM timestamp typed by hand.
#include "typedtimestamp.h"

#include "codecs.h"

TypedTimestamp litTempsSaisi(const QString &texte)
{
    QByteArray cleaned = texte.toLatin1().trimmed();
    cleaned.replace(' ', QByteArrayView());
    return {entier32(cleaned, 0), dateTM(cleaned, 0)};
}

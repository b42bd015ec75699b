// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decodedframe.h"

#include <QString>

// A station typed as the table shows it: "F5ZQB-1" is that callsign with that SSID;
// "F5ZQB" that callsign with any SSID, and any callsign it begins ("F5Z" finds F5ZQB).
// Case is ignored.
struct CallsignPattern
{
    QString call; // upper case
    int ssid = -1; // -1: any SSID, and `call` is a prefix

    static CallsignPattern parse(const QString &text);
    bool isEmpty() const { return call.isEmpty(); }
    bool matches(const Address &address) const;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "callsignpattern.h"

CallsignPattern CallsignPattern::parse(const QString &text)
{
    CallsignPattern p;
    QString t = text.trimmed().toUpper();
    const qsizetype dash = t.lastIndexOf(u'-');
    if (dash > 0) {
        bool ok = false;
        const int ssid = t.mid(dash + 1).toInt(&ok);
        if (ok && ssid >= 0 && ssid <= 15 && dash + 1 < t.size() && t.at(dash + 1).isDigit()) {
            p.call = t.left(dash);
            p.ssid = ssid;
            return p;
        }
        if (dash == t.size() - 1)
            t.chop(1); // "F5ZQB-": the callsign, any SSID
    }
    p.call = t;
    return p;
}

bool CallsignPattern::matches(const Address &address) const
{
    if (call.isEmpty())
        return true;
    const QString text = address.callsignText();
    return ssid < 0 ? text.startsWith(call) : text == call && address.ssid == ssid;
}

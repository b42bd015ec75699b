// SPDX-License-Identifier: GPL-3.0-or-later
// Archive targets: a file, or a PostgreSQL URL.
#include "archivetarget.h"

#include <QUrl>
#include <QUrlQuery>

bool ArchiveTarget::parse(const QString &text, ArchiveTarget *target, QString *error)
{
    target->shown = text;
    QString rest;
    for (const char *scheme : {"postgresql://", "postgres://"}) {
        if (text.startsWith(QLatin1String(scheme)))
            rest = text.mid(qsizetype(qstrlen(scheme)));
    }
    if (rest.isEmpty() && !text.startsWith(QLatin1String("postgres"))) {
        target->file = text;
        return true;
    }
    if (rest.isEmpty() && !text.contains(QLatin1String("://"))) {
        target->file = text;
        return true;
    }
    target->postgres = true;
    const auto decode = [](const QString &s) {
        return QUrl::fromPercentEncoding(s.toUtf8());
    };
    QString query;
    const qsizetype q = rest.indexOf(u'?');
    if (q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    target->database = slash >= 0 ? decode(rest.mid(slash + 1)) : QString();
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        target->user = decode(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            target->password = decode(userInfo.mid(colon + 1));
        target->shown = text;
        if (colon >= 0)
            target->shown.replace(userInfo, userInfo.left(colon) + QLatin1String(":***"));
    }
    QString portText;
    if (authority.startsWith(u'[')) { // [::1]:5432
        const qsizetype close = authority.indexOf(u']');
        target->host = authority.mid(1, close - 1);
        if (authority.mid(close + 1).startsWith(u':'))
            portText = authority.mid(close + 2);
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        target->host = decode(colon >= 0 ? authority.left(colon) : authority);
        if (colon >= 0)
            portText = authority.mid(colon + 1);
    }
    const QUrlQuery parameters(query);
    for (const auto &item : parameters.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("host"))
            target->host = item.second;
        else if (item.first == QLatin1String("port"))
            portText = item.second;
        else if (item.first == QLatin1String("user"))
            target->user = item.second;
        else if (item.first == QLatin1String("password"))
            target->password = item.second;
        else if (item.first == QLatin1String("dbname"))
            target->database = item.second;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        target->port = portText.toInt(&ok);
        if (!ok || target->port <= 0 || target->port > 65535) {
            *error = text + QLatin1String(": not a port number: ") + portText;
            return false;
        }
    }
    if (target->database.isEmpty())
        target->database = target->user;
    if (target->database.isEmpty()) {
        *error = target->shown + QLatin1String(": no database name (postgresql://user@host/db)");
        return false;
    }
    return true;
}

QString ArchiveTarget::describe(const QString &what, const QString &reason) const
{
    return shown + QLatin1String(": ") + what
        + (reason.isEmpty() ? QString() : QLatin1String(": ") + reason);
}

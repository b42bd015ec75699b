// SPDX-License-Identifier: GPL-3.0-or-later
// Archive targets: a file, or a PostgreSQL URL, and how they are shown.
#include "archivetarget.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

bool ArchiveTarget::parse(const QString &text, ArchiveTarget *target, QString *error)
{
    target->shown = maskedArchiveTarget(text);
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
            *error = target->shown + QLatin1String(": not a port number: ") + portText;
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

namespace {

// The URL rewritten with each password replaced by `replacement`, or dropped when it is
// empty.
QString rewritePasswords(const QString &target, const QString &replacement)
{
    qsizetype start = -1;
    for (const char *scheme : {"postgresql://", "postgres://"}) {
        if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            start = qsizetype(qstrlen(scheme));
    }
    if (start < 0)
        return target;
    QString text = target;
    qsizetype query = text.indexOf(u'?', start);
    qsizetype end = text.indexOf(u'/', start);
    if (end < 0 || (query >= 0 && query < end))
        end = query >= 0 ? query : text.size();
    // user:password@host: the last '@' of the authority ends the user part.
    const qsizetype at = text.lastIndexOf(u'@', end - 1);
    if (at >= start) {
        const qsizetype colon = text.indexOf(u':', start);
        if (colon >= 0 && colon < at) {
            const qsizetype from = replacement.isEmpty() ? colon : colon + 1;
            text.replace(from, at - from, replacement);
        }
    }
    query = text.indexOf(u'?', start);
    if (query < 0)
        return text;
    QStringList parameters = text.mid(query + 1).split(u'&');
    for (qsizetype i = parameters.size() - 1; i >= 0; --i) {
        if (!parameters[i].startsWith(QLatin1String("password="), Qt::CaseInsensitive))
            continue;
        if (replacement.isEmpty())
            parameters.removeAt(i);
        else
            parameters[i] = QLatin1String("password=") + replacement;
    }
    text.truncate(query);
    if (!parameters.isEmpty())
        text += u'?' + parameters.join(u'&');
    return text;
}

} // namespace

QString maskedArchiveTarget(const QString &target)
{
    return rewritePasswords(target, QStringLiteral("***"));
}

QString archiveTargetWithoutPassword(const QString &target)
{
    return rewritePasswords(target, QString());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Archive targets with their passwords hidden.
#include "archivetarget.h"

#include <QStringList>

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

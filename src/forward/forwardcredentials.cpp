// SPDX-License-Identifier: GPL-3.0-or-later
// Credentials from the URL or from ~/.netrc.
#include "forwardcredentials.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace {

QByteArray basic(const QByteArray &user, const QByteArray &password)
{
    return "Basic " + (user + ':' + password).toBase64();
}

} // namespace

namespace ForwardCredentials {

QUrl withoutCredentials(const QUrl &url)
{
    QUrl out = url;
    out.setUserInfo(QString());
    return out;
}

QByteArray fromNetrc(const QByteArray &netrc, const QString &host)
{
    // Tokens separated by white space; "machine NAME" or "default" opens an entry, whose
    // "login" and "password" follow; "macdef" bodies (up to an empty line) are skipped.
    QList<QByteArray> tokens;
    const QList<QByteArray> lines = netrc.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> words = lines.at(i).simplified().split(' ');
        if (!words.isEmpty() && words.constFirst() == "macdef") {
            while (i + 1 < lines.size() && !lines.at(i + 1).trimmed().isEmpty())
                ++i;
            continue;
        }
        for (const QByteArray &word : words) {
            if (!word.isEmpty())
                tokens << word;
        }
    }
    bool inEntry = false;
    QByteArray login, password;
    bool found = false;
    const auto done = [&] {
        return found && (!login.isEmpty() || !password.isEmpty());
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QByteArray &t = tokens.at(i);
        if (t == "machine" || t == "default") {
            if (done())
                break;
            inEntry = t == "default"
                || (i + 1 < tokens.size()
                    && QString::fromUtf8(tokens.at(i + 1)).compare(host, Qt::CaseInsensitive) == 0);
            found = inEntry;
            if (t == "machine")
                ++i;
        } else if (inEntry && t == "login" && i + 1 < tokens.size()) {
            login = tokens.at(++i);
        } else if (inEntry && t == "password" && i + 1 < tokens.size()) {
            password = tokens.at(++i);
        } else if (t == "account" || t == "login" || t == "password") {
            ++i;
        }
    }
    return done() ? basic(login, password) : QByteArray();
}

QByteArray authorization(const QUrl &url)
{
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return basic(url.userName(QUrl::FullyDecoded).toUtf8(),
                     url.password(QUrl::FullyDecoded).toUtf8());
    QFile netrc(QDir::homePath() + QStringLiteral("/.netrc"));
    if (!netrc.open(QIODevice::ReadOnly))
        return {};
    return fromNetrc(netrc.read(1 << 20), url.host());
}

} // namespace ForwardCredentials

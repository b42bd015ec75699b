// SPDX-License-Identifier: GPL-3.0-or-later
// The credentials a telemetry server is posted with: the user and password of its URL, or
// else those ~/.netrc gives for its host. They go into each request's Authorization header
// only: the queue, the archive and the messages name the server by its URL without them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ForwardCredentials {

// The URL without user and password: the server's name in the queue and in messages.
QUrl withoutCredentials(const QUrl &url);
// "Basic ..." for the URL's user and password, or for the first ~/.netrc entry of its host
// (or its "default" entry); empty without either.
QByteArray authorization(const QUrl &url);
// The same from the netrc text given (for its tests).
QByteArray fromNetrc(const QByteArray &netrc, const QString &host);

} // namespace ForwardCredentials

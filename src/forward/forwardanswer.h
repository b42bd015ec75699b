// SPDX-License-Identifier: GPL-3.0-or-later
// What a telemetry server's answer to one post means for the frame and for the server:
// taken, refused (this frame only), tried again later (the server is busy or out of reach),
// held (the configuration is wrong: nothing is lost, the server is tried again now and
// then), or moved to https on the same host (posted there once, same method and body).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace ForwardAnswer {

enum class Kind { Sent, Refused, Retry, Held, Upgrade };

struct Verdict
{
    Kind kind = Kind::Retry;
    QString answer; // "HTTP 404 Not Found", or the network error
    QString advice; // what to check, for Held
    qint64 retryAfterMs = -1; // Retry: what the server asked for (-1: nothing)
    QUrl upgrade; // Upgrade: where to post
};

struct Reply
{
    int status = 0; // 0: no HTTP answer
    QString reason;
    QString networkError; // without an HTTP answer
    QByteArray location;
    QByteArray retryAfter;
};

// The verdict on `reply` to a post to `posted`, at `now` (for a Retry-After date).
Verdict judge(const QUrl &posted, const Reply &reply, const QDateTime &now);
// A Retry-After value, in seconds or as an HTTP date, as milliseconds from `now`; -1 if
// it says nothing readable.
qint64 retryAfterMs(const QByteArray &value, const QDateTime &now);

} // namespace ForwardAnswer

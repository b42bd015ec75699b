// SPDX-License-Identifier: GPL-3.0-or-later
// The frames waiting for each telemetry server, in an SQLite file of their own beside the
// archive's spools, so that a server or network down, or the program stopped, loses
// nothing: the next run sends what is left, in order. One program at a time holds a
// queue file (a lock file beside it). A file that is no longer a whole queue is never
// deleted: moved aside, what can still be read of it goes into a new file.
#pragma once

#include "forwardstore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
class QLockFile;

class ForwardQueue : public ForwardStore
{
public:
    ForwardQueue();
    ~ForwardQueue() override; // an empty queue's file is removed
    ForwardQueue(const ForwardQueue &) = delete;
    ForwardQueue &operator=(const ForwardQueue &) = delete;

    // "forward.queue" in the spools' folder.
    static QString defaultPath();
    // Opens (or creates) the queue at `path`; an empty path: the first of defaultPath(),
    // "forward-2.queue", ... that no running program holds.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_db != nullptr; }
    // After a failed open(): whether the file was held by another program.
    bool wasHeld() const { return m_held; }
    // After open(): what it found worth a line (a damaged file moved aside), or empty.
    QString notice() const { return m_notice; }
    void close();
    QString path() const { return m_path; }
    QString place() const override { return m_path; }

    // Adds each body once for every server, in one transaction.
    bool add(const QStringList &servers, const QList<QByteArray> &bodies, QString *error);
    // Up to `limit` of a server's frames after the key `after`, oldest first.
    bool next(const QString &server, qint64 after, int limit, QList<QueuedFrame> *frames,
              QString *error) override;
    // Sent and refused frames are forgotten: at once in memory, in the file by flush()
    // (the forwarder's timer, the next add(), close()), so that a crash may post again the
    // answers of the last moments, never lose a frame.
    bool settle(const QString &server, qint64 key, Outcome outcome, const QString &why,
                QString *error) override;
    bool flush(QString *error) override;
    // The frames waiting for a server, or for every server.
    qint64 count(const QString &server) const override { return m_counts.value(server); }
    qint64 count() const;

    // Moves into this queue the frames for `servers` of every other queue file of its
    // folder that no running program holds; a file left empty is removed. `notes` gets a
    // line per file taken from.
    bool adoptOthers(const QStringList &servers, QStringList *notes, QString *error);

private:
    bool openFile(const QString &path, bool *held, QString *error);
    bool openDatabase(QString *error, int *code);
    bool moveAside(QString *error);
    bool exec(const char *sql, QString *error);
    QString failure(const QString &what) const;

    sqlite3 *m_db = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_notice;
    bool m_held = false;
    QHash<QString, qint64> m_counts;
    QList<QPair<QByteArray, qint64>> m_forgotten; // server and key, not written yet
};

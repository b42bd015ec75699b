// SPDX-License-Identifier: GPL-3.0-or-later
// The live archive's spool: frames that could not be written to the archive yet and no
// longer fit in memory, kept in order in a local SQLite file until the archive takes them.
// A spool outlives the program: the next run writing to the same archive forwards what it
// holds before its own frames. One program at a time holds a spool (a lock file beside it).
// A damaged spool file is never removed: it is moved aside, and the frames that can still
// be read from it go into a new file in its place.
#pragma once

#include "decodedframe.h"
#include "missionrecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
class QLockFile;

// One reception waiting for the archive: what Archive::add() takes. The frame as its
// receiver decoded it; one read back from a spool file is decoded as it is read.
struct SpooledFrame
{
    SpooledFrame() = default;
    // The frame copied once, straight into place (its measurements are held inline).
    SpooledFrame(const DecodedFrame &frame, QString station, QString input, qint64 position,
                 std::shared_ptr<const MissionRecord> mission = nullptr)
        : frame(frame), station(std::move(station)), input(std::move(input)), position(position),
          mission(std::move(mission))
    {
    }

    DecodedFrame frame;
    QString station;
    QString input;
    qint64 position = 0;
    // A mission frame's parse, made with the frame (null for the board's frames)
    std::shared_ptr<const MissionRecord> mission;
};

class ArchiveSpool
{
public:
    ArchiveSpool();
    ~ArchiveSpool(); // an empty spool's file is removed
    ArchiveSpool(const ArchiveSpool &) = delete;
    ArchiveSpool &operator=(const ArchiveSpool &) = delete;

    // The folder of the spools: "quendal/spool" in the user's data folder
    // ($XDG_DATA_HOME, by default ~/.local/share).
    static QString folder();
    // The spool of an archive: a name made from the archive's file (its absolute path) or
    // URL, so that every run writing to that archive finds it.
    static QString pathFor(const QString &target);
    // The spool files of `target` in folder() that exist now, in order ("<name>.spool",
    // "<name>-2.spool", ...), held by a running program or not.
    static QStringList pathsFor(const QString &target);

    // Opens (or creates, with `create`) the spool of `target` in folder(): the first of
    // "<name>.spool", "<name>-2.spool", ... that no running program holds. False with
    // `error`; without `create`, false with an empty error if there is no spool to take.
    bool openFor(const QString &target, bool create, QString *error);
    bool open(const QString &path, bool create, QString *error);
    bool isOpen() const { return m_db != nullptr; }
    void close();
    QString path() const { return m_path; }
    // A line for the user from the last open(): empty, or the damaged file moved aside and
    // the frames that could still be read from it.
    QString notice() const { return m_notice; }

    // The frames held.
    qint64 count() const { return m_count; }
    // Adds frames after (or ahead of) every frame held, in one transaction.
    bool append(const QList<SpooledFrame> &frames, QString *error);
    bool prepend(const QList<SpooledFrame> &frames, QString *error);
    // Up to `limit` of the oldest frames; `last` gets the key of the last one read.
    bool head(int limit, QList<SpooledFrame> *frames, qint64 *last, QString *error);
    // Forgets the oldest frames, up to the one whose key is `last`.
    bool dropHead(qint64 last, QString *error);

private:
    bool openFile(bool create, QString *error);
    bool isDamaged() const;
    QList<SpooledFrame> readable();
    bool setAside(QString *error);
    bool insert(const QList<SpooledFrame> &frames, qint64 firstKey, QString *error);
    bool exec(const char *sql, QString *error);
    QString failure(const QString &what) const;

    sqlite3 *m_db = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_notice;
    QString m_aside; // where the damaged file went
    bool m_read = false; // opened and read whole: an empty one may be removed
    qint64 m_count = 0;
    qint64 m_first = 1; // the key of the oldest frame (or of the next one, when empty)
    qint64 m_next = 1; // the key the next appended frame gets
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The archive as the station's frame store: every frame received is kept there, so that
// closing the window loses nothing, and the table pages through it.
#pragma once

#include "archive.h"
#include "framestore.h"

class ArchiveFrameStore : public FrameStore
{
public:
    ArchiveFrameStore() = default;

    // Opens (or creates) the archive: an SQLite file or a PostgreSQL URL.
    bool open(const QString &target, QString *error);
    Archive &archive() { return m_archive; }
    QString target() const { return m_target; }
    void setStation(const QString &name) { m_archive.setStation(name); }

    bool append(const StoredFrame &frame) override;
    qint64 count(const FrameFilter &filter) override;
    std::optional<qint64> quickCount(const FrameFilter &filter) override;
    // On its own connection: a count over a million receptions takes a while.
    CountJob countJob(const FrameFilter &filter) override;
    QList<StoredFrame> newestAfter(const FrameFilter &filter, const StoredFrame *after,
                                   int limit) override;
    SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns) override;
    QString errorString() const override { return m_error; }
    QString description() const override { return m_target; }

    static ArchiveQuery query(const FrameFilter &filter);

private:
    // Reads see every frame appended: what is queued is written first.
    void flush();

    Archive m_archive;
    QString m_target;
    // The last count, kept until a frame is appended.
    std::optional<FrameFilter> m_countFilter;
    qint64 m_count = -1;
    QString m_error;
};

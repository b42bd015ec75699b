// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' event log, a table of the archive beside the frames (alarm_events): what
// each alarm did and when, read back by every station on the archive so that they show the
// same alarms, and by the next run of the same one.
#pragma once

#include <QList>
#include <QString>

class QSqlDatabase;

struct AlarmEvent
{
    enum Kind { Raised, Worsened, Cleared, Acknowledged };
    qint64 id = 0; // the log's own, once written
    qint64 atMs = 0; // the frame's reception time, or the acknowledgement's (UTC)
    QString field; // the column of the field catalogue
    int level = 0; // LimitLevel: 1 warning, 2 alarm
    bool high = false; // beyond the high bound, else the low one
    Kind kind = Raised;
    double value = 0; // the worst value so far
    double bound = 0;
    qint64 frames = 0; // frames beyond the bound so far
    QString station; // that heard the frame, or acknowledged
    QString operatorName; // who acknowledged
};

namespace AlarmLog {

// The event's word in the log ("raised", ...), and back; false for an unknown word.
QString kindText(AlarmEvent::Kind kind);
bool kindOf(const QString &text, AlarmEvent::Kind *kind);

// Writes the event and sets its id; false with `error` (a layout without the log: older
// than this program's, opened read-only).
bool append(const QSqlDatabase &db, AlarmEvent *event, QString *error);
// Up to `limit` events with an id above `afterId`, by id; with `newest`, the last `limit`
// of them (still by id).
QList<AlarmEvent> read(const QSqlDatabase &db, qint64 afterId, int limit, bool newest,
                       QString *error);

} // namespace AlarmLog

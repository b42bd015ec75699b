// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's status bar: the link's state, the archive's following, the counts
// and the last frame heard.
#pragma once

#include "framestore.h"

#include <QCoreApplication>

class ElidedLabel;
class QLabel;
class QStatusBar;

class StationStatus
{
    Q_DECLARE_TR_FUNCTIONS(StationStatus)

public:
    explicit StationStatus(QStatusBar *bar);

    void setConnectionText(const QString &text);
    void setFollowText(const QString &text);
    QString followText() const;
    // The last frame of a batch; `withStation`: it came from another writer, named.
    void setLastFrame(const LiveFrame &last, bool withStation);
    // `shown` < 0: still being counted.
    void setCounts(qint64 received, qint64 shown);

private:
    ElidedLabel *m_connection;
    QLabel *m_counts;
    QLabel *m_lastFrame;
    ElidedLabel *m_archiveFollow;
};

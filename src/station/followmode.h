// SPDX-License-Identifier: GPL-3.0-or-later
// The live table's follow mode. While following (the default), the view keeps the newest
// frame in sight. Once the operator scrolls away or selects a frame, the view stays put:
// rows that come in above the first one shown no longer push it down, and a badge over
// the table counts the frames that came since; a click on it (or scrolling back to the
// newest frame with nothing selected) follows again.
#pragma once

#include <QObject>

class QAbstractItemModel;
class QPushButton;
class QTableView;

class FollowMode : public QObject
{
    Q_OBJECT

public:
    explicit FollowMode(QTableView *table);

    bool isFollowing() const { return m_following; }
    // Frames that came while not following.
    int newFrames() const { return m_newFrames; }
    QPushButton *badge() const { return m_badge; }

    // Frames that passed the table's filter have just been shown.
    void framesArrived(int count);
    // Follows again: nothing selected, the newest frame in sight.
    void follow();
    // Stops following (the operator went away from the newest frame).
    void stay();

signals:
    void followingChanged(bool following);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void scrolled();
    bool newestOnTop() const;
    void scrollToNewest();
    void updateBadge();
    void placeBadge();

    QTableView *m_table;
    QPushButton *m_badge;
    bool m_following = true;
    int m_newFrames = 0;
    bool m_adjusting = false; // the view is moved by this class, not by the operator
    int m_valueBefore = 0;
    int m_topBefore = -1;
};

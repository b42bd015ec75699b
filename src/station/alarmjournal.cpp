// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm log's thread.
#include "alarmjournal.h"

#include "archive.h"

#include <QSet>
#include <QSqlDatabase>
#include <QTimer>

class AlarmJournalWorker : public QObject
{
    Q_OBJECT

public:
    AlarmJournalWorker(const QString &target, qint64 afterId, int pollMs)
        : m_target(target), m_after(afterId), m_pollMs(pollMs)
    {
    }

    void begin()
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_pollMs);
        connect(m_timer, &QTimer::timeout, this, &AlarmJournalWorker::poll);
        m_timer->start();
        poll();
    }

    void write(const AlarmEvent &event)
    {
        m_pending.append(event);
        writePending();
    }

    bool flush()
    {
        writePending();
        return m_pending.isEmpty();
    }

    void end()
    {
        writePending();
        delete m_timer;
        m_timer = nullptr;
        m_archive.close();
    }

signals:
    void eventsRead(const QList<AlarmEvent> &events);
    void stateChanged(const QString &error);

private:
    bool open()
    {
        if (m_archive.isOpen())
            return true;
        QString error;
        // The layout is brought up to date by whoever opens it to write first.
        if (!m_archive.open(m_target, &error, Archive::Access::ReadWrite)) {
            report(error);
            return false;
        }
        return true;
    }

    void report(const QString &error)
    {
        if (error != m_error) {
            m_error = error;
            emit stateChanged(error);
        }
    }

    void writePending()
    {
        if (m_pending.isEmpty() || !open())
            return;
        const QSqlDatabase db = QSqlDatabase::database(m_archive.connectionName(), false);
        while (!m_pending.isEmpty()) {
            AlarmEvent event = m_pending.constFirst();
            QString error;
            if (!AlarmLog::append(db, &event, &error)) {
                report(error);
                m_archive.close(); // opened again (and brought up to date) next time
                return;
            }
            m_own.insert(event.id);
            m_pending.removeFirst();
        }
        report(QString());
    }

    void poll()
    {
        writePending();
        if (!open())
            return;
        const QSqlDatabase db = QSqlDatabase::database(m_archive.connectionName(), false);
        QString error;
        const QList<AlarmEvent> events = AlarmLog::read(db, m_after, 1000, false, &error);
        if (!error.isEmpty()) {
            report(error);
            m_archive.close();
            return;
        }
        QList<AlarmEvent> others;
        for (const AlarmEvent &e : events) {
            m_after = qMax(m_after, e.id);
            if (!m_own.remove(e.id))
                others.append(e);
        }
        if (!others.isEmpty())
            emit eventsRead(others);
    }

    QString m_target;
    qint64 m_after;
    int m_pollMs;
    Archive m_archive;
    QTimer *m_timer = nullptr;
    QList<AlarmEvent> m_pending;
    QSet<qint64> m_own; // written here: not handed back
    QString m_error;
};

AlarmJournal::AlarmJournal(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("alarm log"));
}

AlarmJournal::~AlarmJournal()
{
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, &AlarmJournalWorker::end, Qt::BlockingQueuedConnection);
        m_worker->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
}

void AlarmJournal::start(const QString &target, qint64 afterId, int pollMs)
{
    if (m_worker)
        return;
    qRegisterMetaType<QList<AlarmEvent>>();
    m_worker = new AlarmJournalWorker(target, afterId, pollMs);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &AlarmJournalWorker::eventsRead, this, &AlarmJournal::eventsRead);
    connect(m_worker, &AlarmJournalWorker::stateChanged, this, &AlarmJournal::stateChanged);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &AlarmJournalWorker::begin, Qt::QueuedConnection);
}

void AlarmJournal::write(const AlarmEvent &event)
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, event] { worker->write(event); }, Qt::QueuedConnection);
}

bool AlarmJournal::flush()
{
    if (!m_worker)
        return true;
    bool done = false;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, &done] { done = worker->flush(); },
        Qt::BlockingQueuedConnection);
    return done;
}

#include "alarmjournal.moc"

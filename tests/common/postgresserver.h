// SPDX-License-Identifier: GPL-3.0-or-later
// A throw-away PostgreSQL cluster listening on a Unix socket in a temporary folder, run as
// the postgres user when the test runs as root; stopped and started again at will.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

#include <pwd.h>
#include <unistd.h>

class PostgresServer
{
public:
    // Makes the cluster and starts it; false with `why` where PostgreSQL or Qt's driver
    // is missing.
    bool start(QString *why)
    {
        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin");
        if (!QFileInfo::exists(bin + QLatin1String("/initdb"))) {
            *why = QStringLiteral("PostgreSQL is not installed (Debian package postgresql)");
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *why = QStringLiteral("the Qt SQL driver QPSQL is not installed (libqt6sql6-psql)");
            return false;
        }
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quendal-pg-XXXXXX"));
        const QString root = m_dir->path();
        QDir(root).mkdir(QStringLiteral("sock"));
        m_user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        if (geteuid() == 0) {
            struct passwd *pg = getpwnam("postgres");
            if (!pg) {
                *why = QStringLiteral("no postgres user to run the server as");
                return false;
            }
            m_user = QStringLiteral("postgres");
            for (const QString &path : {root, root + QLatin1String("/sock")}) {
                if (chown(QFile::encodeName(path).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                    *why = QStringLiteral("cannot hand %1 to postgres").arg(path);
                    return false;
                }
            }
        }
        m_bin = bin;
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), root + QLatin1String("/data"), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-U"), m_user,
                  QStringLiteral("--no-sync")},
                 why))
            return false;
        return resume(why);
    }

    // Starts the cluster again after stop().
    bool resume(QString *why)
    {
        const QString root = m_dir->path();
        m_started = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), root + QLatin1String("/data"), QStringLiteral("-l"),
                         root + QLatin1String("/log"), QStringLiteral("-w"), QStringLiteral("-o"),
                         QStringLiteral("-k %1/sock -c listen_addresses='' -F").arg(root),
                         QStringLiteral("start")},
                        why);
        return m_started;
    }

    void stop()
    {
        QString ignored;
        if (m_started)
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dir->path() + QLatin1String("/data"), QStringLiteral("-m"),
                 QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                &ignored);
        m_started = false;
    }

    ~PostgresServer() { stop(); }

    QString target() const
    {
        return QStringLiteral("postgresql://%1@/postgres?host=%2/sock").arg(m_user, m_dir->path());
    }
    bool running() const { return m_started; }
    QString user() const { return m_user; }
    QString socketFolder() const { return m_dir->path() + QLatin1String("/sock"); }

    // The first column of the first row of `sql`; -1 on failure.
    qint64 number(const QString &sql)
    {
        qint64 value = -1;
        asAdmin([&](QSqlQuery &query) {
            if (query.exec(sql) && query.next())
                value = query.value(0).toLongLong();
            return true;
        });
        return value;
    }

    // Runs SQL as the server's superuser, on a connection of its own.
    bool exec(const QString &sql)
    {
        return asAdmin([&](QSqlQuery &query) { return query.exec(sql); });
    }

    // Empties the archive between tests.
    bool reset()
    {
        return exec(QStringLiteral("DROP TABLE IF EXISTS plot_hours, mission_values, missions, "
                                   "alarm_events, forwarded, receptions, frames, schema_version "
                                   "CASCADE"))
            && exec(QStringLiteral("DROP FUNCTION IF EXISTS plot_hours_add()"));
    }

    QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> result;
        asAdmin([&](QSqlQuery &query) {
            if (!query.exec(sql))
                return false;
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                result << row;
            }
            return true;
        });
        return result;
    }

private:
    // `use` with a query on a connection of the superuser's own to the postgres database.
    template<typename Use> bool asAdmin(Use use)
    {
        bool ok = false;
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(socketFolder());
            db.setUserName(m_user);
            db.setDatabaseName(QStringLiteral("postgres"));
            if (db.open()) {
                QSqlQuery query(db);
                ok = use(query);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return ok;
    }

    bool run(const QString &tool, const QStringList &arguments, QString *why)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        if (geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList {QStringLiteral("-u"), QStringLiteral("postgres"),
                                       QStringLiteral("--"), m_bin + u'/' + tool}
                              + arguments);
        else
            process.start(m_bin + u'/' + tool, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            *why = QStringLiteral("%1 failed: %2")
                       .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        return true;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_user;
    bool m_started = false;
};

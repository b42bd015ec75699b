// SPDX-License-Identifier: GPL-3.0-or-later
// A throw-away PostgreSQL cluster listening on a Unix socket in a temporary folder (trust
// authentication), run as the postgres user when the test runs as root.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

#include <pwd.h>
#include <unistd.h>

class PostgresCluster
{
public:
    ~PostgresCluster() { stop(); }

    // False with the reason the cluster cannot run here in `why`.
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
        m_bin = bin;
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
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), root + QLatin1String("/data"), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-U"), m_user,
                  QStringLiteral("--no-sync")},
                 why))
            return false;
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

    QString user() const { return m_user; }
    QString socketFolder() const { return m_dir->path() + QLatin1String("/sock"); }

private:
    bool run(const QString &tool, const QStringList &arguments, QString *why)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir->path()); // one the postgres user may enter
        const QString program = m_bin + u'/' + tool;
        if (geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList {QStringLiteral("-u"), m_user, QStringLiteral("--"), program}
                              + arguments);
        else
            process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            *why = tool + QLatin1String(" failed: ") + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    QString m_bin;
    QString m_user;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_started = false;
};

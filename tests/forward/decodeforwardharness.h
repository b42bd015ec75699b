// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of quendal-decode --forward as a process share to run it: a folder of the
// test's own (its queue, its ~/.netrc), the times shortened, the inputs written there, a
// run waited for while the event loop (and so the test's servers) goes on.
#pragma once

#include "decodeforwardfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class DecodeForwardHarness
{
protected:
    // A new folder and environment, for each test function: false if the folder is not.
    bool prepare()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        // The queue goes into the test's own data folder.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                             m_dir->filePath(QStringLiteral("data")));
        // No ~/.netrc but the test's own.
        m_environment.insert(QStringLiteral("HOME"), m_dir->path());
        // Back-off 50 ms doubling to 200 ms, servers held 300 ms, 1.5 s for a whole request,
        // 2.5 s without progress ends a run.
        m_environment.insert(QStringLiteral("QUENDAL_FORWARD_TEST_TIMES"),
                             QStringLiteral("50,200,300,1500,2500"));
        return true;
    }

    // `bytes` into the file `name` of the test's folder: its path, empty on failure.
    QString writeInput(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // quendal-decode run to its end (30 s at most): false if it crashed.
    bool run(const QStringList &arguments, int *exitCode, QByteArray *err) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
        // The event loop runs meanwhile: the servers answer.
        for (QDeadlineTimer deadline(30000);
             process.state() != QProcess::NotRunning && !deadline.hasExpired();)
            QTest::qWait(10);
        *exitCode = process.exitCode();
        *err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit;
    }

    // The options that forward to `url` as the fixture's station, no other output.
    static QStringList forwardTo(const QString &url)
    {
        return QStringList {QStringLiteral("-f"), QStringLiteral("none"),
                            QStringLiteral("--forward"), url}
        + decodeforward::stationOptions();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

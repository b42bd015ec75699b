// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of quendal-decode with missions share: the example mission's file and
// frames, a capture of mixed satellites, and a folder with the mission installed as the
// user's, the program run in it.
#pragma once

#include "framefixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace missionfixtures {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

inline QByteArrayList lines(const QByteArray &text)
{
    QByteArrayList list = text.split('\n');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

inline QByteArray missionFile()
{
    return fixtures::fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.ksy"));
}

// The example mission's sample frames, and the reference implementation's trees of them.
inline QByteArrayList missionFrames()
{
    QByteArrayList frames;
    for (const QByteArray &line :
         lines(fixtures::fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.hex"))))
        frames << QByteArray::fromHex(line);
    return frames;
}

inline QList<QJsonObject> missionTrees()
{
    QList<QJsonObject> trees;
    for (const QByteArray &line :
         lines(fixtures::fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.json"))))
        trees << QJsonDocument::fromJson(line).object();
    return trees;
}

// An AX.25 frame from another source callsign: no mission claims it.
inline QByteArray fromNobody(QByteArray ax25)
{
    const QByteArray call = "NOBODY";
    for (int i = 0; i < 6; ++i)
        ax25[7 + i] = char(quint8(call.at(i)) << 1);
    return ax25;
}

// The board's frames, the example satellite's (one heard twice) and a frame of no mission,
// each with a reception time of its own (the servers take no frame without one).
inline QByteArray mixedCapture(int *frames)
{
    using namespace fixtures;
    const QByteArrayList sat = missionFrames();
    const QByteArrayList ax25 {sampleAx25(),
                               sat.at(0),
                               fromNobody(sat.at(1)),
                               sat.at(1),
                               withPath(sampleAx25(), {"WIDE1-1"}),
                               sat.at(2),
                               sat.at(0)};
    QByteArray capture;
    qint64 ms = 1797241287000;
    for (const QByteArray &frame : ax25)
        capture += kissTime(ms += 1000) + kissFrame(frame);
    *frames = int(ax25.size());
    return capture;
}

// A folder with the example mission installed as the user's, and no system missions.
class Missions
{
public:
    Missions()
    {
        writeFile(ksyPath(), missionFile());
        QDir().mkpath(m_dir.filePath(QStringLiteral("system")));
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString ksyPath() const
    {
        return m_dir.filePath(QStringLiteral("data/quendal/missions/oresat0_5.ksy"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_dir.filePath(QStringLiteral("system")));
        return env;
    }

    // Runs with the event loop going, so that a test's servers answer meanwhile.
    Result run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
        process.closeWriteChannel();
        for (QDeadlineTimer deadline(30000);
             process.state() != QProcess::NotRunning && !deadline.hasExpired();)
            QTest::qWait(10);
        if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

private:
    QTemporaryDir m_dir;
};

} // namespace missionfixtures

// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of quendal-decode.
#include "outputs.h"

#include "framelayout.h"
#include "systemio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString Outputs::outputName() const
{
    return m_options.output.isEmpty() || m_options.output == QLatin1String("-")
        ? QStringLiteral("standard output")
        : m_options.output;
}

bool Outputs::open(QString *error)
{
    // The description is checked before anything is written.
    if (m_options.dump) {
        m_dump = std::make_unique<MissionDump>();
        if (!m_dump->load(m_options.mission, error))
            return false;
    }
    if (!m_dump && !m_missions.load(m_options, error, &m_warnings))
        return false;
    const bool toStdout = m_options.output.isEmpty() || m_options.output == QLatin1String("-");
    if (toStdout && standardStreamClosed(STDOUT_FILENO)) {
        *error = QStringLiteral("standard output: closed (give an output file with -o)");
        return false;
    }
    // A regular file is written beside the target and renamed over it at the end: a
    // failed run leaves no half-written file and an earlier file of that name as it was.
    // A live run has no end at which to put a whole file in place: frames are appended as
    // they come, the header only at the start of the file. Anything else (FIFO, device,
    // terminal) is written as it is.
    const auto mode = m_options.live() ? OutputTarget::Mode::Append : OutputTarget::Mode::Replace;
    if (!m_target.open(toStdout ? QByteArray() : nativeFileName(m_options.output), outputName(),
                       mode, error))
        return false;
    if (m_options.live()) {
        AppendTail tail;
        if (!m_target.repairTail(&tail, error))
            return false;
        if (tail.cut > 0)
            m_warnings << QStringLiteral("%1: %2 bytes of a torn last row cut off before "
                                         "appending")
                              .arg(outputName())
                              .arg(tail.cut);
        if (m_options.format == OutputFormat::Csv || m_options.format == OutputFormat::Jsonl)
            m_indexBase = leadingIndex(tail.lastLine);
    }
    const bool header = !m_options.live() || m_target.device()->size() == 0;
    m_buffer = std::make_unique<OutputBuffer>(m_target.device());

    if (!m_options.journalFolder.isEmpty()) {
        const QString &folder = m_options.journalFolder;
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir()) {
            *error = folder + QLatin1String(": cannot write journals: not a folder");
            return false;
        }
        if (!info.exists() && !QDir().mkpath(folder)) {
            *error = folder + QLatin1String(": cannot create the journal folder");
            return false;
        }
        m_journals = std::make_unique<JournalFolder>(folder, QDateTime::currentDateTime());
    }

    if (!m_options.kissOut.isEmpty()) {
        m_capture = std::make_unique<KissCaptureWriter>();
        if (!m_capture->open(m_options.kissOut, error))
            return false;
        if (m_capture->repairedBytes() > 0)
            m_warnings << QStringLiteral("%1: %2 bytes of a torn last frame cut off before "
                                         "appending")
                              .arg(m_options.kissOut)
                              .arg(m_capture->repairedBytes());
    }

    // With --missions auto, the format is one whose lines say their own kind (no CSV).
    if (!m_dump)
        m_writer = makeFrameWriter(m_options.format, m_missions.single());
    if (m_writer && header)
        m_writer->begin(*m_buffer);
    if (m_options.live()) {
        if (!m_buffer->flush()) {
            m_target.cutBack();
            *error = errorText();
            return false;
        }
        m_target.markWhole();
    }
    return true;
}

void Outputs::beginInput(const QString &name)
{
    if (m_writer)
        m_writer->beginInput(name);
}

const MissionFrame *Outputs::parseMission(const DecodedFrame &frame)
{
    m_parsedReady = true;
    const Mission::Mission *mission = m_missions.pick(frame);
    m_parsedPicked = mission != nullptr;
    if (!mission)
        return nullptr;
    m_parsed.parse(*mission, FrameLayout::ax25Bytes(frame.frameText));
    return &m_parsed;
}

bool Outputs::write(qint64 index, const DecodedFrame &frame, QString *error)
{
    m_lastFlagged = frame.status != 0;
    if (!m_parsedReady)
        parseMission(frame);
    m_parsedReady = false;
    if (m_capture && !m_capture->write(frame, error))
        return false;
    if (m_parsedPicked)
        m_lastFlagged = !m_parsed.error.isEmpty() || (frame.status & readerStatusFlags);
    if (m_writer)
        m_writer->write(m_indexBase + index, frame, m_parsedPicked ? &m_parsed : nullptr,
                        *m_buffer);
    if (m_dump)
        m_dump->write(frame, *m_buffer);
    if (m_journals && !m_journals->write(index, frame, error))
        return false;
    if (m_options.live()) {
        // A row is whole on disk or not there: a failed write's part of it is cut off.
        if (!m_buffer->flush()) {
            m_target.cutBack();
            *error = errorText();
            return false;
        }
        m_target.markWhole();
    }
    return true;
}

bool Outputs::sync(QString *error)
{
    if (m_buffer && !m_buffer->flush()) {
        *error = errorText();
        return false;
    }
    return m_target.sync(error) && (!m_capture || m_capture->sync(error));
}

QString Outputs::errorText() const
{
    return QStringLiteral("%1: cannot write: %2").arg(outputName(), m_buffer->errorString());
}

bool Outputs::close(bool failed, QString *error)
{
    if (!failed && m_buffer && !m_buffer->flush()) {
        *error = errorText();
        failed = true;
    }
    if (failed) {
        m_target.cancel();
        return false;
    }
    return m_target.finish(error);
}

void Outputs::interrupt()
{
    if (m_buffer && !m_target.replaces())
        m_buffer->flush();
    m_target.cancel();
}

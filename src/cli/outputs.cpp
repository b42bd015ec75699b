// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of quendal-decode.
#include "outputs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

QString Outputs::outputName() const
{
    return m_options.output.isEmpty() || m_options.output == QLatin1String("-")
        ? QStringLiteral("standard output")
        : m_options.output;
}

bool Outputs::open(QString *error)
{
    bool header = true;
    if (m_options.output.isEmpty() || m_options.output == QLatin1String("-")) {
        auto out = std::make_unique<QFile>();
        if (!out->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            *error = QStringLiteral("standard output: ") + out->errorString();
            return false;
        }
        m_device = std::move(out);
    } else if (QFileInfo(m_options.output).isDir()) {
        *error = m_options.output + QLatin1String(": cannot write: is a folder");
        return false;
    } else if (m_options.live()) {
        // A live run has no end at which to put a whole file in place: frames are
        // appended as they come, the header only at the start of the file.
        auto out = std::make_unique<QFile>(m_options.output);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            *error = m_options.output + QLatin1String(": cannot write: ") + out->errorString();
            return false;
        }
        header = out->size() == 0;
        m_device = std::move(out);
    } else {
        // Written beside the target and renamed over it at the end: a failed run leaves
        // no half-written file and an earlier file of that name as it was.
        auto out = std::make_unique<QSaveFile>(m_options.output);
        if (!out->open(QIODevice::WriteOnly)) {
            *error = m_options.output + QLatin1String(": cannot write: ") + out->errorString();
            return false;
        }
        m_device = std::move(out);
    }
    m_buffer = std::make_unique<OutputBuffer>(m_device.get());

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
    }

    m_writer = makeFrameWriter(m_options.format);
    if (m_writer && header)
        m_writer->begin(*m_buffer);
    if (m_options.live() && !m_buffer->flush()) {
        *error = errorText();
        return false;
    }
    return true;
}

void Outputs::beginInput(const QString &name)
{
    if (m_writer)
        m_writer->beginInput(name);
}

bool Outputs::write(qint64 index, const DecodedFrame &frame, QString *error)
{
    if (m_capture && !m_capture->write(frame, error))
        return false;
    if (m_writer)
        m_writer->write(index, frame, *m_buffer);
    if (m_journals && !m_journals->write(index, frame, error))
        return false;
    if (m_options.live() && !m_buffer->flush()) {
        *error = errorText();
        return false;
    }
    return true;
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
    if (auto *save = qobject_cast<QSaveFile *>(m_device.get())) {
        if (failed) {
            save->cancelWriting();
        } else if (!save->commit()) {
            *error = m_options.output + QLatin1String(": cannot write: ") + save->errorString();
            return false;
        }
    }
    return !failed;
}

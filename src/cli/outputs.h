// SPDX-License-Identifier: GPL-3.0-or-later
// Where quendal-decode writes: standard output or -o FILE through one buffer and the
// chosen format's writer, and the journal folder; live, the KISS capture too.
#pragma once

#include "framewriters.h"
#include "kisscapture.h"
#include "missiondump.h"
#include "missionframe.h"
#include "missionpicker.h"
#include "options.h"
#include "outputbuffer.h"
#include "outputtarget.h"

#include <QString>
#include <QStringList>

#include <memory>

class Outputs
{
public:
    explicit Outputs(const Options &options) : m_options(options) { }

    // Opens everything the options ask for; false with `error` set if one cannot be.
    // Live, a torn row or frame left at the end of a file by an earlier run is cut off
    // first (said in warnings()), and the index goes on from the file's last row.
    bool open(QString *error);
    QStringList warnings() const { return m_warnings; }

    // Writes one decoded frame everywhere; false with `error` set on a failure. Live, the
    // frame is also kept in the KISS capture, and everything is flushed before returning.
    bool write(qint64 index, const DecodedFrame &frame, QString *error);
    // The mission's parse of the frame write() is given next, made before it for the
    // archive: the frame is parsed once. Null where no mission decodes the frame.
    const MissionFrame *parseMission(const DecodedFrame &frame);
    const MissionPicker &missions() const { return m_missions; }
    // Whether the frame last written had a problem: its status words for the board's
    // decoding, a parse failure or the reader's words for a mission's.
    bool lastFlagged() const { return m_lastFlagged; }
    void beginInput(const QString &name);
    // Live: what was written so far made durable (the -o file and the KISS capture), so
    // that a power cut loses no frame already handled. False with `error` set.
    bool sync(QString *error);
    // Whether writing the output failed; its message.
    bool hasError() const { return m_buffer && m_buffer->hasError(); }
    QString errorText() const;

    // Ends the output: flushed and, for a file, put in place; or, after a failure,
    // dropped with the earlier file of that name untouched. False with `error` set if
    // the end itself fails.
    bool close(bool failed, QString *error);
    // Ends an interrupted run: what was decoded goes out to a target written directly; a
    // file being replaced stays as it was.
    void interrupt();

private:
    QString outputName() const;

    const Options &m_options;
    OutputTarget m_target;
    std::unique_ptr<OutputBuffer> m_buffer;
    std::unique_ptr<FrameWriter> m_writer;
    std::unique_ptr<MissionDump> m_dump;
    MissionPicker m_missions;
    MissionFrame m_parsed;
    bool m_parsedReady = false; // m_parsed (or none) is the next frame's
    bool m_parsedPicked = false; // a mission decodes it
    bool m_lastFlagged = false;
    std::unique_ptr<JournalFolder> m_journals;
    std::unique_ptr<KissCaptureWriter> m_capture;
    QStringList m_warnings;
    qint64 m_indexBase = 0; // live: the last index of the file appended to
};

// SPDX-License-Identifier: GPL-3.0-or-later
// A sink that keeps everything a capture reader hands on.
#pragma once

#include "framesink.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

namespace fixtures {

// Keeps everything a reader hands on.
class FrameCollector : public FrameSink
{
public:
    void frame(const RawFrame &frame) override { frames << frame; }
    void dropped(const QString &what) override { drops << what; }
    void skipped() override { ++skips; }
    void notice(const QString &what) override { notices << what; }

    QByteArrayList texts() const
    {
        QByteArrayList list;
        for (const RawFrame &f : frames)
            list << f.text;
        return list;
    }

    QList<RawFrame> frames;
    QStringList drops;
    QStringList notices;
    int skips = 0;
};

// The same, with each KISS frame's parts read back from its frame text: command byte,
// AX.25 payload, bad-escape flag and reception time (-1 if none).
class KissCollector : public FrameCollector
{
public:
    void frame(const RawFrame &frame) override
    {
        FrameCollector::frame(frame);
        const QByteArray bytes = QByteArray::fromHex(frame.text);
        commands << quint8(bytes.at(2));
        payloads << bytes.mid(3, bytes.size() - 4);
        badEscapes << bool(frame.flags & BadEscape);
        receptions << (frame.hasReception ? frame.receptionMs : -1);
    }

    QByteArrayList payloads;
    QList<int> commands;
    QList<bool> badEscapes;
    QList<qint64> receptions;
};

} // namespace fixtures

// SPDX-License-Identifier: GPL-3.0-or-later
// A capture file (dump, hex lines or binary KISS) read whole for the station to browse.
#pragma once

#include "framestore.h"

#include <QStringList>

#include <memory>

struct CaptureResult
{
    QList<RawFrame> frames;
    QStringList drops;
    QString error; // empty when the file was read
};

// Reads the file; meant for a worker thread.
CaptureResult readCapture(const QString &path);

// The frames read, in their order, as received by `station` from `input`.
std::unique_ptr<MemoryFrameStore> captureStore(const QList<RawFrame> &frames,
                                               const QString &station, const QString &input);

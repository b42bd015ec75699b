// SPDX-License-Identifier: GPL-3.0-or-later
// What every reader of the capture library hands on, in input order.
#pragma once

#include "decodedframe.h"

#include <QString>

class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // A data frame to decode. The frame is valid during the call only.
    virtual void frame(const RawFrame &frame) = 0;
    // A frame that is not decoded; `what` says where and why.
    virtual void dropped(const QString &what) = 0;
    // A KISS frame that carries no data (command low nibble not 0, not a time frame).
    virtual void skipped() { }
    // Something worth a warning that drops no frame.
    virtual void notice(const QString &what) { Q_UNUSED(what); }
};

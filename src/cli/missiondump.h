// SPDX-License-Identifier: GPL-3.0-or-later
// --mission FILE --dump: each frame's AX.25 bytes parsed by a Kaitai Struct description,
// the tree written as one JSON line.
#pragma once

#include "decodedframe.h"
#include "mission.h"
#include "outputbuffer.h"

#include <memory>

class MissionDump
{
public:
    // Loads the description; false with `error` set ("FILE:LINE: KEY: message").
    bool load(const QString &path, QString *error);
    void write(const DecodedFrame &frame, OutputBuffer &out) const;

private:
    std::shared_ptr<const Mission::Description> m_description;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of quendal-decode: what it asks for, read from one table of options.
#pragma once

#include "framewriters.h"
#include "textreaders.h"

#include <QString>
#include <QStringList>

struct Options
{
    QStringList inputs;
    InputKind kind = InputKind::Auto;
    OutputFormat format = OutputFormat::Report;
    QString output;
    QString journalFolder;
    QString archive; // --archive: also keep every frame in this archive
    QString station; // --station: the archive's station name (default: the host name)
    QString fromArchive; // --from-archive: read this archive instead of inputs
    bool hasSince = false, hasUntil = false;
    qint64 sinceMs = 0, untilMs = 0;
    bool keepBadEscapes = false;
    QString mission; // --mission: a Kaitai Struct description (.ksy)
    bool autoMissions = false; // --missions auto: each frame by its source callsign
    bool dump = false; // --dump: the mission's parsed tree, one JSON line a frame
    bool redecode = false; // --redecode: the archive's frames of a changed mission decoded again
    bool quiet = false;
    // Live reception: a KISS TCP target (HOST[:PORT]) or serial line (DEVICE[:BAUD]),
    // as given, and the binary KISS capture kept of it.
    QString kissTcp;
    QString kissSerial;
    QString kissOut;
    // Forwarding: the telemetry servers, and what the station says of itself with each frame.
    QStringList forward;
    int forwardRate = 20; // requests a second per server, 0 for no bound
    bool forwardFromArchive = false; // --forward-from-archive: --from-archive, forwarding only
    bool resend = false; // --resend: an archive's frames sent again, even those recorded sent
    int noradId = 0;
    QString callsign;
    bool hasPosition = false;
    double latitude = 0, longitude = 0;

    bool live() const { return !kissTcp.isEmpty() || !kissSerial.isEmpty(); }
};

// What parseOptions found: run with the options, or stop with `exitCode` after `text`
// (help or version on standard output, an error line on standard error).
struct ParsedOptions
{
    enum Action { Run, Print, Fail } action = Run;
    Options options;
    QString text;
    int exitCode = 0;
};

// `arguments` includes the program name first, as QCoreApplication::arguments().
ParsedOptions parseOptions(const QStringList &arguments);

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
    bool keepBadEscapes = false;
    bool quiet = false;
    // Live reception: a KISS TCP target (HOST[:PORT]) or serial line (DEVICE[:BAUD]),
    // as given, and the binary KISS capture kept of it.
    QString kissTcp;
    QString kissSerial;
    QString kissOut;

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

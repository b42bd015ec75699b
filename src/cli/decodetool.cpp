// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: the options parsed, then one run.
#include "decodetool.h"

#include "console.h"
#include "decoderun.h"
#include "options.h"

#include <cstdio>

int runDecodeTool(const QStringList &arguments)
{
    const ParsedOptions parsed = parseOptions(arguments);
    switch (parsed.action) {
    case ParsedOptions::Print: {
        const QByteArray text = parsed.text.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return parsed.exitCode;
    }
    case ParsedOptions::Fail:
        printError(parsed.text);
        return parsed.exitCode;
    case ParsedOptions::Run:
        break;
    }
    routeQtMessages(parsed.options.quiet);
    DecodeRun run(parsed.options);
    return run.exec();
}

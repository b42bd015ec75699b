// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of quendal-decode, the command-line companion of the window.
#include "decodetool.h"
#include "systemio.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    prepareProcess(argc, argv); // before Qt opens anything
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quendal-decode"));
    return runDecodeTool(QCoreApplication::arguments());
}

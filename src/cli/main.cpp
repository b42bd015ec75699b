// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of quendal-decode, the command-line companion of the window.
#include "decodetool.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quendal-decode"));
    return runDecodeTool(QCoreApplication::arguments());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// ksydump FILE.ksy HEXFILE: one JSON line per line of hex (one frame each), for comparing
// the interpreter with other implementations. Exit 2 with the load error for a bad
// description, 1 when a file cannot be read.
#include "mission.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ksydump FILE.ksy HEXFILE\n");
        return 2;
    }
    Mission::LoadError error;
    const auto description = Mission::Description::load(args[1], &error);
    if (!description) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 2;
    }
    QFile in(args[2]);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[2]), qPrintable(in.errorString()));
        return 1;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        if (line.isEmpty()) {
            out.write("\n");
            continue;
        }
        const QByteArray frame = QByteArray::fromHex(line);
        out.write(Mission::dumpJson(Mission::parse(*description, frame)) + '\n');
    }
    return 0;
}

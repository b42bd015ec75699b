// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: the application object and the one window.
#include "mainwindow.h"

#include "version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer without a display (over SSH, for help2man); any other
// argument is left to the toolkit (-platform, -style, ...).
bool wantsHelpOrVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *name : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
    }
    return false;
}

int printHelpOrVersion(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quendal"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Decodes one telemetry frame at a time: paste the hexadecimal dump that the ground\n"
        "station prints and press Decoder to see the callsigns, the frame type, the\n"
        "telemetry timestamp and the experiment's report; save the frame's XML journal or\n"
        "append its report to a CSV file. Needs a display (X11 or Wayland); Qt's own\n"
        "options (-platform, -style, ...) are accepted."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(version) && !parser.isSet(help) && !parser.isSet(QStringLiteral("help-all"))) {
        std::fputs("quendal " QUENDAL_VERSION " (" QUENDAL_RELEASE_NAME ")\n", stdout);
        return 0;
    }
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Without a display server the toolkit aborts with a long message; a user deserves one
// line. A platform named in the environment or by -platform is left to the toolkit.
bool hasDisplay(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    if (wantsHelpOrVersion(argc, argv))
        return printHelpOrVersion(argc, argv);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!hasDisplay(argc, argv)) {
        std::fputs("quendal: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start it "
                   "from a desktop session or under xvfb-run\n",
                   stderr);
        return 1;
    }
#endif
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}

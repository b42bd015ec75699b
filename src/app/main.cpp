// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: the application object and the one window.
#include "mainwindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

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

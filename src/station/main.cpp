// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the station: options, translation, the archive's place and the window.
#include "forwardsettings.h"
#include "kisslink.h"
#include "quitsignals.h"
#include "stationmissions.h"
#include "stationwindow.h"
#include "version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void setNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quendal"));
    QCoreApplication::setApplicationName(QStringLiteral("quendal-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDAL_VERSION));
}

// French is the source language; elsewhere the English translation, if built.
void installTranslation(QTranslator &translator)
{
    if (QLocale::system().language() != QLocale::French
        && translator.load(QStringLiteral(":/i18n/quendal_station_en.qm")))
        QCoreApplication::installTranslator(&translator);
}

// Whether the command line asks only for text (help, version): answered without a
// display, so that it works over SSH.
bool asksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option :
             {"-h", "--help", "-help", "--help-all", "-?", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
        if (std::strcmp(argv[i], "--") == 0)
            break;
    }
    return false;
}

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption tcp {
        QStringLiteral("kiss-tcp"),
        QCoreApplication::translate("main", "Modem KISS TCP à joindre (port 8001 par défaut)."),
        QStringLiteral("host[:port]")};
    QCommandLineOption serial {
        QStringLiteral("kiss-serial"),
        QCoreApplication::translate("main", "TNC KISS série à lire (9600 bauds par défaut)."),
        QStringLiteral("device[:baud]")};
    QCommandLineOption capture {QStringLiteral("capture"),
                                QCoreApplication::translate("main", "Capture à ouvrir."),
                                QStringLiteral("file")};
    QCommandLineOption archive {
        QStringLiteral("archive"),
        QCoreApplication::translate("main",
                                    "Archive des trames (fichier SQLite ou URL PostgreSQL)."),
        QStringLiteral("target")};
    QCommandLineOption station {QStringLiteral("station"),
                                QCoreApplication::translate("main", "Nom de la station."),
                                QStringLiteral("name")};
    QCommandLineOption forward {
        QStringLiteral("forward"),
        QCoreApplication::translate(
            "main",
            "Transmettre chaque trame reçue au serveur de télémétrie <url> (répétable), "
            "avec --norad, --callsign et --position ; pour cette exécution, à la place des "
            "serveurs des réglages."),
        QStringLiteral("url")};
    QCommandLineOption norad {
        QStringLiteral("norad"),
        QCoreApplication::translate("main", "Avec --forward : numéro NORAD du satellite."),
        QStringLiteral("number")};
    QCommandLineOption callsign {
        QStringLiteral("callsign"),
        QCoreApplication::translate("main", "Avec --forward : indicatif de la station."),
        QStringLiteral("call")};
    QCommandLineOption position {
        QStringLiteral("position"),
        QCoreApplication::translate("main",
                                    "Avec --forward : position de la station en degrés "
                                    "décimaux, nord et est positifs : 48.8566,2.3522."),
        QStringLiteral("lat,lon")};
    QCommandLineOption missions {
        QStringLiteral("missions"),
        QCoreApplication::translate(
            "main",
            "auto (par défaut) : décoder aussi les trames des satellites dont une mission "
            "(.ksy) des dossiers de missions revendique l'expéditeur ; none : seulement la "
            "carte."),
        QStringLiteral("auto|none"), QStringLiteral("auto")};
    QCommandLineOption forwardRate {
        QStringLiteral("forward-rate"),
        QCoreApplication::translate("main",
                                    "Avec --forward : au plus <number> requêtes par seconde "
                                    "à chaque serveur (20 par défaut ; 0 : sans limite)."),
        QStringLiteral("number")};

    Parser()
    {
        // The default archive's place on a line of its own, which the help never wraps.
        parser.setApplicationDescription(
            QCoreApplication::translate("main", "Réception, rapports et graphiques des trames.")
            + u'\n' + QCoreApplication::translate("main", "Archive par défaut (sans --archive) :")
            + u'\n' + QDir::toNativeSeparators(StationWindow::defaultArchivePath()) + u'\n'
            + QCoreApplication::translate(
                "main",
                "Un mot de passe dans l'URL PostgreSQL se voit dans la liste des "
                "processus :\nPGPASSWORD ou ~/.pgpass l'en garde."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({tcp, serial, capture, archive, station, forward, norad, callsign,
                           position, forwardRate, missions});
    }
};

// Tells the signal handler that the window is closing (however it was asked to), so that
// a signal during the archive's last writes ends them at once.
class ClosingWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QuitSignals::closing();
        return QObject::eventFilter(watched, event);
    }
};

int fail(const QString &message)
{
    std::fprintf(stderr, "quendal-station: %s\n", qPrintable(message));
    return 2;
}

// The remembered forwarding settings, with what the command line gives in their place;
// false with `error` on a wrong value, or forwarding asked for without what it needs.
bool forwardSettings(const Parser &p, const QSettings &settings, ForwardSettings *forward,
                     QString *error)
{
    const QCommandLineParser &parser = p.parser;
    *forward = ForwardSettings::load(settings);
    if (parser.isSet(p.forward)) {
        forward->servers = parser.values(p.forward);
        forward->enabled = true;
        for (const QString &url : std::as_const(forward->servers)) {
            const QString problem = ForwardSettings::urlProblem(url);
            if (!problem.isEmpty()) {
                *error = QStringLiteral("--forward: ") + problem;
                return false;
            }
        }
    }
    if (parser.isSet(p.norad)) {
        bool ok = false;
        forward->noradId = parser.value(p.norad).toInt(&ok);
        if (!ok || forward->noradId <= 0) {
            *error = QStringLiteral("--norad: '%1' is not a catalogue number")
                         .arg(parser.value(p.norad));
            return false;
        }
    }
    if (parser.isSet(p.callsign)) {
        forward->callsign = parser.value(p.callsign).toUpper();
        const QString problem = ForwardSettings::callsignProblem(parser.value(p.callsign));
        if (!problem.isEmpty()) {
            *error = QStringLiteral("--callsign: ") + problem;
            return false;
        }
    }
    if (parser.isSet(p.position)) {
        forward->hasPosition = ForwardSettings::parsePosition(
            parser.value(p.position), &forward->latitude, &forward->longitude);
        if (!forward->hasPosition) {
            *error = QStringLiteral("--position: '%1' is not latitude,longitude in decimal "
                                    "degrees")
                         .arg(parser.value(p.position));
            return false;
        }
    }
    if (parser.isSet(p.forwardRate)) {
        bool ok = false;
        forward->maxPerSecond = parser.value(p.forwardRate).toInt(&ok);
        if (!ok || forward->maxPerSecond < 0) {
            *error = QStringLiteral("--forward-rate: '%1' is not a number of requests")
                         .arg(parser.value(p.forwardRate));
            return false;
        }
    }
    if (parser.isSet(p.forward) && !forward->problems().isEmpty()) {
        *error = QStringLiteral("--forward needs --norad, --callsign and --position (or "
                                "their settings): ")
            + forward->problems().join(QStringLiteral("; "));
        return false;
    }
    return true;
}

// Help and version on standard output, with no window system.
int answerText(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setNames();
    QTranslator translator;
    installTranslation(translator);
    Parser p;
    if (!p.parser.parse(QCoreApplication::arguments()))
        return fail(p.parser.errorText());
    if (p.parser.isSet(QStringLiteral("version"))) {
        std::fputs("quendal-station " QUENDAL_VERSION " (" QUENDAL_RELEASE_NAME ")\n", stdout);
        return 0;
    }
    std::fputs(qPrintable(p.parser.helpText()), stdout);
    return 0;
}

// The arguments less those QApplication takes for itself (-platform offscreen, -style
// Fusion, ...), so that they are checked before it exists.
QStringList withoutQtOptions(QStringList arguments)
{
    static const QStringList withValue
        = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
           QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
           QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
           QStringLiteral("qwindowtitle"),    QStringLiteral("geometry"),
           QStringLiteral("title"),           QStringLiteral("icon"),
           QStringLiteral("display"),         QStringLiteral("name"),
           QStringLiteral("style"),           QStringLiteral("stylesheet"),
           QStringLiteral("session")};
    static const QStringList flags
        = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
           QStringLiteral("dograb"), QStringLiteral("sync")};
    for (qsizetype i = 1; i < arguments.size();) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        QString name = argument;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 2);
        else if (name.startsWith(u'-'))
            name.remove(0, 1);
        else {
            ++i;
            continue;
        }
        const QString bare = name.section(u'=', 0, 0);
        if (flags.contains(bare) || (withValue.contains(bare) && name.contains(u'='))
            || bare.startsWith(QLatin1String("qmljsdebugger"))) {
            arguments.removeAt(i);
        } else if (withValue.contains(bare)) {
            arguments.remove(i, std::min<qsizetype>(2, arguments.size() - i));
        } else {
            ++i;
        }
    }
    return arguments;
}

// A settings file QSettings would read that is not a regular file (a FIFO would hold
// the start for ever, a device be read without end): empty if there is none.
QString oddSettingsFile()
{
    const QString org = QCoreApplication::organizationName();
    const QString name = QCoreApplication::applicationName();
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString &file : {folder + u'/' + org + u'/' + name + QLatin1String(".conf"),
                                    folder + u'/' + org + QLatin1String(".conf")}) {
            const QFileInfo info(file);
            if ((info.exists() || info.isSymLink()) && !info.isFile())
                return file;
        }
    }
    return QString();
}

// What the command line asks for, every value checked.
struct Start
{
    StationOptions options;
    QString host, device, capture;
    quint16 port = 0;
    qint32 baud = 0;
    bool tcp = false, serial = false, archiveGiven = false;
    bool missions = true;
};

// Reads and checks the command line and the settings before any window system is needed,
// so that a wrong value is refused the same with or without a display: -1 when the
// station may start, else the exit code.
int readStart(int argc, char *argv[], Start *start)
{
    QCoreApplication app(argc, argv);
    setNames();
    QTranslator translator;
    installTranslation(translator);

    Parser p;
    QCommandLineParser &parser = p.parser;
    if (!parser.parse(withoutQtOptions(QCoreApplication::arguments())))
        return fail(parser.errorText());
    QString error;
    const QString missions = parser.value(p.missions);
    if (missions != QLatin1String("auto") && missions != QLatin1String("none"))
        return fail(QStringLiteral("--missions: '%1': auto or none").arg(missions));
    start->missions = missions == QLatin1String("auto");
    start->tcp = parser.isSet(p.tcp);
    start->serial = parser.isSet(p.serial);
    if (start->tcp && start->serial)
        return fail(QStringLiteral("--kiss-tcp and --kiss-serial: one live source at a time"));
    if (start->tcp && !KissLink::parseTcp(parser.value(p.tcp), &start->host, &start->port, &error))
        return fail(QStringLiteral("--kiss-tcp: ") + error);
    if (start->serial
        && !KissLink::parseSerial(parser.value(p.serial), &start->device, &start->baud, &error))
        return fail(QStringLiteral("--kiss-serial: ") + error);

    // A settings file that cannot be read is left as it is: this run starts from the
    // defaults and keeps its own settings in a folder that goes with it.
    const QString odd = oddSettingsFile();
    if (!odd.isEmpty()) {
        static QTemporaryDir scratch;
        std::fprintf(stderr,
                     "quendal-station: settings: '%s' is not a regular file: not read, and "
                     "this run's settings are not kept\n",
                     qPrintable(QDir::toNativeSeparators(odd)));
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(QSettings::NativeFormat, scope, scratch.path());
    }

    QSettings settings;
    StationOptions &options = start->options;
    if (!forwardSettings(p, settings, &options.forward, &error))
        return fail(error);
    start->archiveGiven = parser.isSet(p.archive);
    options.archive = start->archiveGiven
        ? parser.value(p.archive)
        : settings.value(QStringLiteral("archive/target"), StationWindow::defaultArchivePath())
              .toString();
    options.station = parser.isSet(p.station)
        ? parser.value(p.station)
        : settings.value(QStringLiteral("station/name"), QSysInfo::machineHostName()).toString();
    if (parser.isSet(p.capture))
        start->capture = parser.value(p.capture);
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForText(argc, argv))
        return answerText(argc, argv);
    Start start;
    if (const int refused = readStart(argc, argv, &start); refused >= 0)
        return refused;
    // Said plainly, where Qt would abort.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("quendal-station: no display to open the window on (DISPLAY, WAYLAND_DISPLAY "
                   "or QT_QPA_PLATFORM)\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    setNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Quendal Station"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quendal-station.svg")));
    QTranslator translator;
    installTranslation(translator);

    const StationOptions &options = start.options;
    if (!options.archive.contains(QLatin1String("://")))
        QDir().mkpath(QFileInfo(options.archive).absolutePath());

    // A signal ends the station as closing its window does: every window closed (a
    // dialog open too), the archive's last writes done or spooled, exit 0 (2 if frames
    // could be kept nowhere). Caught before
    // the window opens its archive, so that one sent while it starts is not fatal.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [] {
        QuitSignals::closing();
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    // Before the window: its panels take the missions' fields as they are built.
    if (start.missions) {
        QStringList errors;
        StationMissions::loadInstalled(&errors);
        for (const QString &e : std::as_const(errors))
            std::fprintf(stderr, "quendal-station: %s (mission left out)\n", qPrintable(e));
    }
    StationWindow window(options);
    ClosingWatch closingWatch;
    window.installEventFilter(&closingWatch);
    window.resize(1280, 800);
    window.show();
    if (!start.capture.isEmpty())
        window.openCapture(start.capture);
    // What the command line names wins over what the last run left: an archive given
    // is shown, and no remembered modem or file is reopened beside it.
    if (!start.tcp && !start.serial && start.capture.isEmpty() && !start.archiveGiven)
        window.restoreLastSource();
    if (start.tcp)
        window.startTcp(start.host, start.port);
    else if (start.serial)
        window.startSerial(start.device, start.baud);
    const int status = app.exec();
    return window.framesLost() > 0 ? 2 : status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the station: options, translation, the archive's place and the window.
#include "forwardsettings.h"
#include "kisslink.h"
#include "stationwindow.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QSysInfo>
#include <QTranslator>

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
                           position, forwardRate});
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

} // namespace

int main(int argc, char *argv[])
{
    if (asksForText(argc, argv))
        return answerText(argc, argv);

    QApplication app(argc, argv);
    setNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Quendal Station"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quendal-station.svg")));
    QTranslator translator;
    installTranslation(translator);

    Parser p;
    QCommandLineParser &parser = p.parser;
    if (!parser.parse(QApplication::arguments()))
        return fail(parser.errorText());
    QString host, device, error;
    quint16 port = 0;
    qint32 baud = 0;
    if (parser.isSet(p.tcp) && parser.isSet(p.serial))
        return fail(QStringLiteral("--kiss-tcp and --kiss-serial: one live source at a time"));
    if (parser.isSet(p.tcp) && !KissLink::parseTcp(parser.value(p.tcp), &host, &port, &error))
        return fail(QStringLiteral("--kiss-tcp: ") + error);
    if (parser.isSet(p.serial)
        && !KissLink::parseSerial(parser.value(p.serial), &device, &baud, &error))
        return fail(QStringLiteral("--kiss-serial: ") + error);

    QSettings settings;
    StationOptions options;
    if (!forwardSettings(p, settings, &options.forward, &error))
        return fail(error);
    options.archive = parser.isSet(p.archive)
        ? parser.value(p.archive)
        : settings.value(QStringLiteral("archive/target"), StationWindow::defaultArchivePath())
              .toString();
    if (!options.archive.contains(QLatin1String("://")))
        QDir().mkpath(QFileInfo(options.archive).absolutePath());
    options.station = parser.isSet(p.station)
        ? parser.value(p.station)
        : settings.value(QStringLiteral("station/name"), QSysInfo::machineHostName()).toString();

    StationWindow window(options);
    window.resize(1280, 800);
    window.show();
    if (parser.isSet(p.capture))
        window.openCapture(parser.value(p.capture));
    // What the command line names wins over what the last run left: an archive given
    // is shown, and no remembered modem or file is reopened beside it.
    if (!parser.isSet(p.tcp) && !parser.isSet(p.serial) && !parser.isSet(p.capture)
        && !parser.isSet(p.archive))
        window.restoreLastSource();
    if (parser.isSet(p.tcp))
        window.startTcp(host, port);
    else if (parser.isSet(p.serial))
        window.startSerial(device, baud);
    return app.exec();
}

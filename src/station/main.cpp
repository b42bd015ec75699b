// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the station: options, translation, the archive's place and the window.
#include "stationwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QSysInfo>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quendal"));
    QApplication::setApplicationName(QStringLiteral("quendal-station"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quendal Station"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quendal-station.svg")));

    // French is the source language; elsewhere the English translation, if built.
    QTranslator translator;
    if (QLocale::system().language() != QLocale::French
        && translator.load(QStringLiteral(":/i18n/quendal_station_en.qm")))
        QApplication::installTranslator(&translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QApplication::translate("main", "Réception, rapports et graphiques des trames."));
    parser.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("kiss-tcp"),
                                 QApplication::translate("main", "Modem KISS TCP à joindre."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption serial(QStringLiteral("kiss-serial"),
                                    QApplication::translate("main", "TNC KISS série à lire."),
                                    QStringLiteral("device:baud"));
    const QCommandLineOption capture(QStringLiteral("capture"),
                                     QApplication::translate("main", "Capture à ouvrir."),
                                     QStringLiteral("file"));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        QApplication::translate("main", "Archive des trames (fichier SQLite ou URL PostgreSQL)."),
        QStringLiteral("target"));
    const QCommandLineOption station(QStringLiteral("station"),
                                     QApplication::translate("main", "Nom de la station."),
                                     QStringLiteral("name"));
    parser.addOptions({tcp, serial, capture, archive, station});
    parser.process(app);

    QSettings settings;
    StationOptions options;
    options.archive = parser.isSet(archive)
        ? parser.value(archive)
        : settings.value(QStringLiteral("archive/target"), StationWindow::defaultArchivePath())
              .toString();
    if (!options.archive.contains(QLatin1String("://")))
        QDir().mkpath(QFileInfo(options.archive).absolutePath());
    options.station = parser.isSet(station)
        ? parser.value(station)
        : settings.value(QStringLiteral("station/name"), QSysInfo::machineHostName()).toString();

    StationWindow window(options);
    window.resize(1280, 800);
    window.show();
    if (parser.isSet(capture))
        window.openCapture(parser.value(capture));
    const auto target = [](const QString &text, QString *name, int *number, int fallback) {
        const int colon = text.lastIndexOf(u':');
        *name = colon > 0 ? text.left(colon) : text;
        *number = colon > 0 ? text.mid(colon + 1).toInt() : fallback;
    };
    QString name;
    int number;
    if (!parser.isSet(tcp) && !parser.isSet(serial) && !parser.isSet(capture))
        window.restoreLastSource();
    if (parser.isSet(tcp)) {
        target(parser.value(tcp), &name, &number, 8001);
        window.startTcp(name, quint16(number));
    } else if (parser.isSet(serial)) {
        target(parser.value(serial), &name, &number, 9600);
        window.startSerial(name, number);
    }
    return app.exec();
}

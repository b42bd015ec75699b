// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of quendal-decode.
#include "options.h"

#include "kisslink.h"
#include "missionfolders.h"
#include "version.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QUrl>

#include <functional>
#include <vector>

namespace {

// A value name and what it stands for, for the options that choose among names.
template<typename T> struct Choice
{
    const char *name;
    T value;
};

constexpr Choice<OutputFormat> formats[] = {
    {"report", OutputFormat::Report},
    {"csv", OutputFormat::Csv},
    {"jsonl", OutputFormat::Jsonl},
    {"none", OutputFormat::None}, // frames decoded (and archived, forwarded), nothing printed
};

constexpr Choice<InputKind> kinds[] = {
    {"auto", InputKind::Auto}, {"dump", InputKind::Dump},      {"hex", InputKind::HexLines},
    {"kiss", InputKind::Kiss}, {"bytes", InputKind::ByteDump}, // hexdump -C, xxd or od output
};

template<typename T, size_t N>
bool choose(const Choice<T> (&choices)[N], const QString &name, T *value)
{
    for (const Choice<T> &choice : choices) {
        if (name == QLatin1String(choice.name)) {
            *value = choice.value;
            return true;
        }
    }
    return false;
}

// Applies an option's value (empty for a flag); returns an error text, or nothing.
using Apply = std::function<QString(Options &, const QString &)>;

struct OptionRow
{
    QStringList names;
    QString description;
    QString valueName; // empty for a flag
    QString defaultValue;
    Apply apply;
};

QString needsValue(const QString &value, const char *option, const char *what)
{
    return value.isEmpty()
        ? QStringLiteral("%1 needs %2").arg(QLatin1String(option), QLatin1String(what))
        : QString();
}

const std::vector<OptionRow> &optionTable()
{
    static const std::vector<OptionRow> table = {
        {{QStringLiteral("f"), QStringLiteral("format")},
         QStringLiteral("Output format: report (default), csv, jsonl or none (nothing written: "
                        "only the archive or forwarding)."),
         QStringLiteral("format"),
         QStringLiteral("report"),
         [](Options &o, const QString &v) {
             return choose(formats, v, &o.format)
                 ? QString()
                 : QStringLiteral("unknown format '%1' (report, csv, jsonl or none)").arg(v);
         }},
        {{QStringLiteral("i"), QStringLiteral("input")},
         QStringLiteral(
             "Input kind: auto (default), dump, hex, kiss or bytes (hexdump -C, xxd, od)."),
         QStringLiteral("kind"),
         QStringLiteral("auto"),
         [](Options &o, const QString &v) {
             return choose(kinds, v, &o.kind)
                 ? QString()
                 : QStringLiteral("unknown input kind '%1' (auto, dump, hex, kiss or bytes)")
                       .arg(v);
         }},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("Write to <file> instead of standard output (replaced only when "
                        "complete). Live, appended to as each frame arrives, a CSV header "
                        "only if the file is new or empty."),
         QStringLiteral("file"),
         QString(),
         [](Options &o, const QString &v) {
             o.output = v;
             return needsValue(v, "--output", "a file name");
         }},
        {{QStringLiteral("j"), QStringLiteral("journal-dir")},
         QStringLiteral("Also write one XML journal per frame into <dir> (created if missing)."),
         QStringLiteral("dir"),
         QString(),
         [](Options &o, const QString &v) {
             o.journalFolder = v;
             return needsValue(v, "--journal-dir", "a folder name");
         }},
        {{QStringLiteral("archive")},
         QStringLiteral("Also keep every frame in the archive <target>: an SQLite file, or "
                        "postgresql://user@host[:port]/db. A password in the URL shows in "
                        "the process list: PGPASSWORD or ~/.pgpass keeps it out."),
         QStringLiteral("target"),
         QString(),
         [](Options &o, const QString &v) {
             o.archive = v;
             return needsValue(v, "--archive", "a file name or a postgresql:// URL");
         }},
        {{QStringLiteral("station")},
         QStringLiteral("The station named in the archive (default: the host name); with "
                        "--from-archive, read only its frames."),
         QStringLiteral("name"),
         QString(),
         [](Options &o, const QString &v) {
             o.station = v;
             return needsValue(v, "--station", "a name");
         }},
        {{QStringLiteral("from-archive")},
         QStringLiteral("Read the frames of the archive <target> instead of inputs."),
         QStringLiteral("target"),
         QString(),
         [](Options &o, const QString &v) {
             o.fromArchive = v;
             return needsValue(v, "--from-archive", "a file name or a postgresql:// URL");
         }},
        {{QStringLiteral("since")},
         QStringLiteral("With --from-archive: frames received at or after <time> (ISO 8601 or "
                        "UNIX seconds)."),
         QStringLiteral("time"),
         QString(),
         [](Options &o, const QString &v) {
             o.hasSince = parseReceptionTime(v.toUtf8(), &o.sinceMs);
             return o.hasSince ? QString()
                               : QStringLiteral("--since: cannot read the time '%1'").arg(v);
         }},
        {{QStringLiteral("until")},
         QStringLiteral("With --from-archive: frames received at or before <time>."),
         QStringLiteral("time"),
         QString(),
         [](Options &o, const QString &v) {
             o.hasUntil = parseReceptionTime(v.toUtf8(), &o.untilMs);
             return o.hasUntil ? QString()
                               : QStringLiteral("--until: cannot read the time '%1'").arg(v);
         }},
        {{QStringLiteral("keep-bad-escapes")},
         QStringLiteral("Decode KISS frames with a bad escape (flagged bad-escape) instead of "
                        "dropping them."),
         QString(),
         QString(),
         [](Options &o, const QString &) {
             o.keepBadEscapes = true;
             return QString();
         }},
        {{QStringLiteral("kiss-tcp")},
         QStringLiteral("Live: read KISS from a TNC or software modem at <host>[:<port>] (port "
                        "8001 unless given), until interrupted."),
         QStringLiteral("host[:port]"),
         QString(),
         [](Options &o, const QString &v) {
             QString host, error;
             quint16 port = 0;
             o.kissTcp = v;
             return KissLink::parseTcp(v, &host, &port, &error)
                 ? QString()
                 : QStringLiteral("--kiss-tcp: ") + error;
         }},
        {{QStringLiteral("kiss-serial")},
         QStringLiteral("Live: read KISS from a serial line <device>[:<baud>] (9600 baud unless "
                        "given), until interrupted."),
         QStringLiteral("device[:baud]"),
         QString(),
         [](Options &o, const QString &v) {
             QString device, error;
             qint32 baud = 0;
             o.kissSerial = v;
             return KissLink::parseSerial(v, &device, &baud, &error)
                 ? QString()
                 : QStringLiteral("--kiss-serial: ") + error;
         }},
        {{QStringLiteral("kiss-out")},
         QStringLiteral("Live: also append every data frame received to <file>, a binary KISS "
                        "capture with each frame's reception time, to decode again later."),
         QStringLiteral("file"),
         QString(),
         [](Options &o, const QString &v) {
             o.kissOut = v;
             return needsValue(v, "--kiss-out", "a file name");
         }},
        {{QStringLiteral("forward")},
         QStringLiteral("Also post every frame with a reception time to the telemetry server "
                        "<url> (repeatable: each server gets each frame once), with --norad, "
                        "--callsign and --position. Frames wait in the archive (--archive) or a "
                        "queue file while a server is out of reach, and are sent by the next "
                        "run if this one ends first. A user and password in <url> are sent to "
                        "the server only, never written down."),
         QStringLiteral("url"),
         QString(),
         [](Options &o, const QString &v) {
             const QUrl url(v, QUrl::StrictMode);
             if (!url.isValid() || url.host().isEmpty()
                 || (url.scheme() != QLatin1String("http")
                     && url.scheme() != QLatin1String("https")))
                 return QStringLiteral("--forward: '%1' is not an http:// or https:// URL").arg(v);
             o.forward << v;
             return QString();
         }},
        {{QStringLiteral("forward-from-archive")},
         QStringLiteral("Forward the frames of the archive <target> (--since, --until, "
                        "--station select them) and write nothing else: frames received "
                        "while offline, a recording, or the backlog of a server added later. "
                        "What is sent is recorded in the archive (when it can be written): a "
                        "second run sends only what is new."),
         QStringLiteral("target"),
         QString(),
         [](Options &o, const QString &v) {
             o.fromArchive = v;
             o.forwardFromArchive = true;
             o.format = OutputFormat::None;
             return needsValue(v, "--forward-from-archive", "a file name or a postgresql:// URL");
         }},
        {{QStringLiteral("resend")},
         QStringLiteral("With --forward-from-archive: send again the frames the archive records "
                        "as sent to (or refused by) a server."),
         QString(),
         QString(),
         [](Options &o, const QString &) {
             o.resend = true;
             return QString();
         }},
        {{QStringLiteral("forward-rate")},
         QStringLiteral("With --forward: at most <number> requests a second to each server "
                        "(default 20; 0: no bound, for a server of your own)."),
         QStringLiteral("number"),
         QString(),
         [](Options &o, const QString &v) {
             bool ok = false;
             o.forwardRate = v.toInt(&ok);
             return ok && o.forwardRate >= 0
                 ? QString()
                 : QStringLiteral("--forward-rate: '%1' is not a number of requests").arg(v);
         }},
        {{QStringLiteral("norad")},
         QStringLiteral("With --forward: the satellite's NORAD catalogue number."),
         QStringLiteral("number"),
         QString(),
         [](Options &o, const QString &v) {
             bool ok = false;
             o.noradId = v.toInt(&ok);
             return ok && o.noradId > 0
                 ? QString()
                 : QStringLiteral("--norad: '%1' is not a catalogue number").arg(v);
         }},
        {{QStringLiteral("callsign")},
         QStringLiteral("With --forward: the receiving station's callsign."),
         QStringLiteral("call"),
         QString(),
         [](Options &o, const QString &v) {
             static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9/-]{1,20}$"));
             o.callsign = v.toUpper();
             return valid.match(v).hasMatch()
                 ? QString()
                 : QStringLiteral("--callsign: '%1' is not a callsign").arg(v);
         }},
        {{QStringLiteral("position")},
         QStringLiteral("With --forward: the station's place in decimal degrees, north and east "
                        "positive: 48.8566,2.3522."),
         QStringLiteral("lat,lon"),
         QString(),
         [](Options &o, const QString &v) {
             const QStringList parts = v.split(u',');
             bool latOk = false, lonOk = false;
             if (parts.size() == 2) {
                 o.latitude = parts[0].trimmed().toDouble(&latOk);
                 o.longitude = parts[1].trimmed().toDouble(&lonOk);
             }
             o.hasPosition = latOk && lonOk && qAbs(o.latitude) <= 90 && qAbs(o.longitude) <= 180;
             return o.hasPosition ? QString()
                                  : QStringLiteral("--position: '%1' is not latitude,longitude "
                                                   "in decimal degrees")
                                        .arg(v);
         }},
        {{QStringLiteral("mission")},
         QStringLiteral("Decode every frame's AX.25 bytes with a mission: NAME.ksy of "
                        "~/.local/share/quendal/missions or /usr/share/quendal/missions, or "
                        "the Kaitai Struct description <file> (.ksy, with the files it "
                        "imports); the formats write its fields. A mistake in it is reported "
                        "with its file, line and key before any frame is read."),
         QStringLiteral("name|file"),
         QString(),
         [](Options &o, const QString &v) {
             o.mission = v;
             return needsValue(v, "--mission", "a .ksy file");
         }},
        {{QStringLiteral("missions")},
         QStringLiteral("Missions: none (default) or auto (each frame by the installed mission "
                        "whose -callsigns claim its source; the board's decoding for the "
                        "others)."),
         QStringLiteral("mode"),
         QString(),
         [](Options &o, const QString &v) {
             if (v != QLatin1String("auto") && v != QLatin1String("none"))
                 return QStringLiteral("unknown missions mode '%1' (none or auto)").arg(v);
             o.autoMissions = v == QLatin1String("auto");
             return QString();
         }},
        {{QStringLiteral("dump")},
         QStringLiteral("With --mission: write each frame's parsed tree as one JSON object a "
                        "line, instead of the format's output."),
         QString(),
         QString(),
         [](Options &o, const QString &) {
             o.dump = true;
             return QString();
         }},
        {{QStringLiteral("redecode")},
         QStringLiteral("With --archive and a mission: decode again the archived frames of "
                        "each mission whose file changed since they were kept, and keep their "
                        "new values (no input needed)."),
         QString(),
         QString(),
         [](Options &o, const QString &) {
             o.redecode = true;
             return QString();
         }},
        {{QStringLiteral("q"), QStringLiteral("quiet")},
         QStringLiteral("No warnings, progress or summary."),
         QString(),
         QString(),
         [](Options &o, const QString &) {
             o.quiet = true;
             return QString();
         }},
    };
    return table;
}

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    ParsedOptions parsed;
    const auto fail = [&parsed](const QString &message) {
        parsed.action = ParsedOptions::Fail;
        parsed.text = message;
        parsed.exitCode = 2;
        return parsed;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Decodes captures of telemetry frames with the window's decoding core: the\n"
        "experiment report, a table of measurements (csv), JSON lines (jsonl) or XML\n"
        "journals. Inputs: dumps as pasted into the window (one or many frames), hex\n"
        "lines (one frame per line, optional \"time|hex\" or \"time,hex\" prefix) or\n"
        "binary KISS; the kind is detected unless --input gives it. Live, with --kiss-tcp\n"
        "or --kiss-serial, frames are decoded as a TNC sends them, each frame's outputs\n"
        "written at once (and on disk within 100 ms), until SIGINT or SIGTERM.\n"
        "With --forward, each frame is also posted to telemetry servers that take the\n"
        "community's shared-downlink form (noradID, source, timestamp, frame, locator,\n"
        "longitude, latitude, version; in the query string and in the body), such as\n"
        "SatNOGS DB's telemetry endpoint; none is the default. (The FUNcube Warehouse\n"
        "has a protocol of its own and does not take this form.) No redirect is\n"
        "followed but a 307 or 308 to https on the same host; a server whose answers\n"
        "say its address or credentials are wrong keeps its frames and is tried again\n"
        "every 5 minutes. A user and password go in the URL or in ~/.netrc.\n"
        "With --mission or --missions auto, other satellites' frames are decoded by\n"
        "their Kaitai Struct descriptions (.ksy), and the formats write their fields."));
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Input files; '-' or none: standard input."),
                                 QStringLiteral("[files...]"));
    std::vector<QCommandLineOption> options;
    for (const OptionRow &row : optionTable()) {
        options.emplace_back(row.names, row.description, row.valueName, row.defaultValue);
        parser.addOption(options.back());
    }
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    if (!parser.parse(arguments))
        return fail(parser.errorText() + QLatin1String(" (see --help)"));
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        parsed.action = ParsedOptions::Print;
        parsed.text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = ParsedOptions::Print;
        parsed.text
            = QStringLiteral("quendal-decode " QUENDAL_VERSION " (" QUENDAL_RELEASE_NAME ")\n");
        return parsed;
    }

    for (size_t i = 0; i < options.size(); ++i) {
        const OptionRow &row = optionTable()[i];
        // An option left out counts only through its default value; one given more than
        // once, through each value in turn (the last wins, unless the option collects).
        if (!parser.isSet(options[i]) && row.defaultValue.isEmpty())
            continue;
        const QStringList values
            = row.valueName.isEmpty() ? QStringList {QString()} : parser.values(options[i]);
        for (const QString &value : values) {
            const QString error = row.apply(parsed.options, value);
            if (!error.isEmpty())
                return fail(error);
        }
    }
    parsed.options.inputs = parser.positionalArguments();
    const Options &o = parsed.options;
    if (o.forwardFromArchive && o.forward.isEmpty())
        return fail(QStringLiteral("--forward-from-archive needs --forward"));
    if (o.resend && (o.forward.isEmpty() || o.fromArchive.isEmpty()))
        return fail(QStringLiteral("--resend goes with --forward-from-archive"));
    if (!o.fromArchive.isEmpty() && !o.inputs.isEmpty())
        return fail(QStringLiteral("--from-archive reads no input files"));
    if (o.fromArchive.isEmpty() && (o.hasSince || o.hasUntil))
        return fail(QStringLiteral("--since and --until go with --from-archive"));
    if (!o.kissTcp.isEmpty() && !o.kissSerial.isEmpty())
        return fail(QStringLiteral("--kiss-tcp and --kiss-serial: one live source at a time"));
    if (o.live() && !o.inputs.isEmpty())
        return fail(QStringLiteral("input files and a live source (--kiss-tcp, --kiss-serial) "
                                   "cannot be mixed"));
    if (o.live() && !o.fromArchive.isEmpty())
        return fail(QStringLiteral("--from-archive and a live source cannot be mixed"));
    if (!o.live() && !o.kissOut.isEmpty())
        return fail(QStringLiteral("--kiss-out needs --kiss-tcp or --kiss-serial"));
    if (o.dump && o.mission.isEmpty())
        return fail(QStringLiteral("--dump needs --mission"));
    if (!o.mission.isEmpty() && o.autoMissions)
        return fail(QStringLiteral("--mission and --missions auto: one mission for every "
                                   "frame, or each frame's own"));
    if (o.autoMissions && o.format == OutputFormat::Csv)
        return fail(QStringLiteral("--missions auto writes rows of several kinds: use -f jsonl "
                                   "or report, or one --mission for CSV"));
    if (!o.mission.isEmpty()) {
        const QString name = o.mission;
        parsed.options.mission = MissionFolders::resolve(name);
        if (parsed.options.mission.isEmpty())
            return fail(QStringLiteral("--mission: no mission '%1' in %2")
                            .arg(name, MissionFolders::folders().join(QLatin1String(", "))));
    }
    const bool identified = o.noradId > 0 && !o.callsign.isEmpty() && o.hasPosition;
    if (!o.forward.isEmpty() && !identified)
        return fail(QStringLiteral("--forward needs --norad, --callsign and --position: the "
                                   "servers take no frame without them"));
    if (o.forward.isEmpty() && (o.noradId > 0 || !o.callsign.isEmpty() || o.hasPosition))
        return fail(QStringLiteral("--norad, --callsign and --position go with --forward"));
    if (o.redecode && (o.archive.isEmpty() || (o.mission.isEmpty() && !o.autoMissions)))
        return fail(QStringLiteral("--redecode needs --archive and --mission or --missions auto"));
    if (o.redecode && o.dump)
        return fail(QStringLiteral("--redecode and --dump cannot be mixed"));
    if (parsed.options.inputs.isEmpty() && !o.live() && o.fromArchive.isEmpty() && !o.redecode)
        parsed.options.inputs << QStringLiteral("-");
    return parsed;
}

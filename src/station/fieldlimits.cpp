// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's reading and the levels of values against it.
#include "fieldlimits.h"

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "stationmissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

struct Parsed
{
    QList<Limits::Entry> entries;
    LimitDefaults defaults;
    QString error;
};

// The text's faults are named in the window's language; the keys are the file's own.
QString fault(int line, const QString &text)
{
    return Limits::tr("ligne %1 : %2").arg(line).arg(text);
}

Parsed parse(const QString &text)
{
    Parsed result;
    const QStringList lines = text.split(u'\n');
    Limits::Entry *current = nullptr;
    int sectionLine = 0;
    bool inDefaults = false;
    QList<QByteArray> keysSeen;
    const auto checkOrder = [&]() -> bool {
        if (!current)
            return true;
        const FieldLimits &l = current->limits;
        const QString name = QString::fromLatin1(current->field->name);
        const auto wrong = [&](const char *a, const char *b) {
            result.error = fault(sectionLine,
                                 Limits::tr("[%1] : %2 doit être inférieur à %3")
                                     .arg(name, QLatin1String(a), QLatin1String(b)));
            return false;
        };
        if (l.warnLow && l.warnHigh && !(*l.warnLow < *l.warnHigh))
            return wrong("warn_low", "warn_high");
        if (l.alarmLow && l.alarmHigh && !(*l.alarmLow < *l.alarmHigh))
            return wrong("alarm_low", "alarm_high");
        if (l.alarmLow && l.warnLow && !(*l.alarmLow <= *l.warnLow))
            return wrong("alarm_low", "warn_low");
        if (l.alarmHigh && l.warnHigh && !(*l.warnHigh <= *l.alarmHigh))
            return wrong("warn_high", "alarm_high");
        return true;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!checkOrder())
                return result;
            if (!line.endsWith(u']')) {
                result.error = fault(number, Limits::tr("« ] » manque à la fin de la section"));
                return result;
            }
            const QString name = line.mid(1, line.size() - 2).trimmed();
            keysSeen.clear();
            if (name == QLatin1String("defaults")) {
                current = nullptr;
                inDefaults = true;
                continue;
            }
            inDefaults = false;
            const Field *field = findField(name.toLatin1());
            if (!field)
                field = StationMissions::findField(name.toUtf8());
            if (!field || !(field->isMeasurement() || StationMissions::isMissionField(field))) {
                result.error = fault(number, Limits::tr("%1 n'est pas un champ mesuré").arg(name));
                return result;
            }
            for (const Limits::Entry &entry : std::as_const(result.entries)) {
                if (entry.field == field) {
                    result.error = fault(number, Limits::tr("[%1] est déjà donné").arg(name));
                    return result;
                }
            }
            result.entries.append({field, FieldLimits()});
            current = &result.entries.last();
            sectionLine = number;
            keysSeen.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            result.error = fault(number, Limits::tr("« clé = valeur » ou « [champ] » attendu"));
            return result;
        }
        const QByteArray key = line.left(equals).trimmed().toLatin1();
        const QString valueText = line.mid(equals + 1).trimmed();
        // A count of frames, a whole number from 1 on.
        const auto frames = [&](const QString &where, int *out) {
            bool ok = false;
            const int n = valueText.toInt(&ok);
            if (!ok || n < 1) {
                result.error = fault(number,
                                     Limits::tr("[%1] : %2 = « %3 » n'est pas un nombre "
                                                "de trames (1 ou plus)")
                                         .arg(where, QString::fromLatin1(key), valueText));
                return false;
            }
            *out = n;
            return true;
        };
        if (inDefaults) {
            bool ok = false;
            if (key == "min_frames") {
                if (!frames(QStringLiteral("defaults"), &result.defaults.minFrames))
                    return result;
            } else if (key == "deadband_percent") {
                const double percent = valueText.toDouble(&ok);
                if (!ok || !std::isfinite(percent) || percent < 0) {
                    result.error = fault(number,
                                         Limits::tr("[defaults] : deadband_percent = « %1 » "
                                                    "n'est pas un nombre positif")
                                             .arg(valueText));
                    return result;
                }
                result.defaults.deadbandPercent = percent;
            } else {
                result.error = fault(number,
                                     Limits::tr("[defaults] : clé inconnue %1 "
                                                "(deadband_percent, min_frames)")
                                         .arg(QString::fromLatin1(key)));
                return result;
            }
            continue;
        }
        if (!current) {
            result.error = fault(
                number, Limits::tr("%1 avant toute section [champ]").arg(QString::fromLatin1(key)));
            return result;
        }
        const QString name = QString::fromLatin1(current->field->name);
        std::optional<double> *slot = nullptr;
        FieldLimits &l = current->limits;
        if (key == "warn_low")
            slot = &l.warnLow;
        else if (key == "warn_high")
            slot = &l.warnHigh;
        else if (key == "alarm_low")
            slot = &l.alarmLow;
        else if (key == "alarm_high")
            slot = &l.alarmHigh;
        else if (key == "deadband")
            slot = &l.deadband;
        if (!slot && key != "min_frames") {
            result.error = fault(
                number,
                Limits::tr("[%1] : clé inconnue %2 (warn_low, warn_high, alarm_low, alarm_high, "
                           "deadband, min_frames)")
                    .arg(name, QString::fromLatin1(key)));
            return result;
        }
        if (keysSeen.contains(key)) {
            result.error = fault(
                number, Limits::tr("[%1] : %2 est déjà donné").arg(name, QString::fromLatin1(key)));
            return result;
        }
        keysSeen.append(key);
        if (key == "min_frames") {
            int n = 0;
            if (!frames(name, &n))
                return result;
            l.minFrames = n;
            continue;
        }
        if (valueText.isEmpty()) {
            result.error = fault(
                number,
                Limits::tr("[%1] : %2 n'a pas de valeur").arg(name, QString::fromLatin1(key)));
            return result;
        }
        bool ok = false;
        // QString::toDouble reads the C locale: a dot for decimals, whatever the desktop.
        const double value = valueText.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            result.error = fault(number,
                                 Limits::tr("[%1] : %2 = « %3 » n'est pas un nombre")
                                     .arg(name, QString::fromLatin1(key), valueText));
            return result;
        }
        if (slot == &l.deadband && value < 0) {
            result.error
                = fault(number, Limits::tr("[%1] : deadband ne peut être négatif").arg(name));
            return result;
        }
        *slot = value;
    }
    checkOrder();
    return result;
}

} // namespace

bool measurementsReadable(const DecodedFrame &frame)
{
    return (frame.status & (ShortFrame | OddLength | NonHex)) == 0;
}

Limits::Limits(QObject *parent) : QObject(parent) { }

QString Limits::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/limits.ini");
}

QString Limits::templateText()
{
    return QStringLiteral(
        "# Quendal Station limits.\n"
        "# One section per measured field, named as its CSV column (a mission's numeric\n"
        "# field as MISSION.FIELD: [oresat0_5.pack_1_vbatt]); four optional keys in\n"
        "# the field's unit, a dot for decimals:\n"
        "#   warn_low, warn_high    a value beyond them is a warning\n"
        "#   alarm_low, alarm_high  a value beyond them is an alarm\n"
        "# with alarm_low <= warn_low < warn_high <= alarm_high, and two more:\n"
        "#   deadband    an alarm clears once the value is back within its bound by this\n"
        "#               much (default: deadband_percent of the bound)\n"
        "#   min_frames  frames in a row beyond a bound before an alarm is raised\n"
        "# A [defaults] section sets deadband_percent (2) and min_frames (3) for every field.\n"
        "# Lines starting with # or ; are comments. Example:\n"
        "#\n"
        "# [defaults]\n"
        "# deadband_percent = 2\n"
        "# min_frames = 3\n"
        "#\n"
        "# [sensor1_temperature_degC]\n"
        "# warn_high = 40\n"
        "# alarm_high = 55\n"
        "# alarm_low = -20\n"
        "# deadband = 0.5\n");
}

bool Limits::load(const QString &path, QString *error)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return setText(QString(), error);
    // A FIFO would hold the window for ever, a device be read without end.
    if (!info.isFile()) {
        *error = tr("%1 : pas un fichier ordinaire").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("%1 : %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QString parseError;
    if (!setText(QString::fromUtf8(file.readAll()), &parseError)) {
        *error = tr("%1, %2").arg(QDir::toNativeSeparators(path), parseError);
        return false;
    }
    return true;
}

bool Limits::setText(const QString &text, QString *error)
{
    Parsed parsed = parse(text);
    if (!parsed.error.isEmpty()) {
        *error = parsed.error;
        return false;
    }
    m_entries = std::move(parsed.entries);
    m_defaults = parsed.defaults;
    m_text = text;
    emit changed();
    return true;
}

bool Limits::save(const QString &path, const QString &text, QString *error)
{
    const Parsed parsed = parse(text);
    if (!parsed.error.isEmpty()) {
        *error = parsed.error;
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = tr("%1 : %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return setText(text, error);
}

std::optional<FieldLimits> Limits::forField(const QString &column) const
{
    for (const Entry &entry : m_entries) {
        if (QLatin1String(entry.field->name) == column)
            return entry.limits;
    }
    return std::nullopt;
}

double Limits::deadband(const FieldLimits &limits, double bound) const
{
    if (limits.deadband)
        return *limits.deadband;
    return std::abs(bound) * m_defaults.deadbandPercent / 100.0;
}

int Limits::minFrames(const FieldLimits &limits) const
{
    return limits.minFrames.value_or(m_defaults.minFrames);
}

LimitCrossing Limits::check(const FieldLimits &l, double value)
{
    LimitCrossing c;
    if (std::isnan(value))
        return c;
    if (l.alarmHigh && value > *l.alarmHigh)
        return {LimitLevel::Alarm, *l.alarmHigh, true};
    if (l.alarmLow && value < *l.alarmLow)
        return {LimitLevel::Alarm, *l.alarmLow, false};
    if (l.warnHigh && value > *l.warnHigh)
        return {LimitLevel::Warning, *l.warnHigh, true};
    if (l.warnLow && value < *l.warnLow)
        return {LimitLevel::Warning, *l.warnLow, false};
    return c;
}

LimitCrossing Limits::check(const Field &field, double value) const
{
    for (const Entry &entry : m_entries) {
        if (entry.field == &field)
            return check(entry.limits, value);
    }
    return LimitCrossing();
}

LimitLevel Limits::worstLevel(const DecodedFrame &frame) const
{
    LimitLevel worst = LimitLevel::Normal;
    // A mission's frame is judged on its own fields, whatever the board's decoding says.
    const bool mission = StationMissions::missionOf(frame.source);
    if (!mission && !measurementsReadable(frame))
        return worst;
    for (const Entry &entry : m_entries) {
        if (mission || StationMissions::isMissionField(entry.field)) {
            const LimitLevel level
                = check(entry.limits, StationMissions::measure(*entry.field, frame)).level;
            worst = qMax(worst, level);
            continue;
        }
        const LimitLevel level
            = check(entry.limits, entry.field->measurement(frame.measurements)).level;
        if (level > worst)
            worst = level;
    }
    return worst;
}

QColor Limits::colour(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Normal:
        break;
    case LimitLevel::Warning:
        return QColor(0xf8, 0xde, 0x9a);
    case LimitLevel::Alarm:
        return QColor(0xf4, 0xb4, 0xb4);
    }
    return QColor();
}

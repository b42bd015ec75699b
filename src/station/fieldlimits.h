// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's limits: for a measurement field (a column of the field catalogue), a
// low and a high bound at the warning level and at the alarm level, each optional. They
// live in a plain INI file in the user's configuration folder, which the operator may
// edit by hand or through the window; a file with a fault is refused whole, with the line
// and field named, so that a half-read file never hides an alarm.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct DecodedFrame;
struct Field;

// The bounds of one field, in its unit; a value beyond a bound (not on it) crosses it.
struct FieldLimits
{
    std::optional<double> warnLow;
    std::optional<double> warnHigh;
    std::optional<double> alarmLow;
    std::optional<double> alarmHigh;
    // An alarm clears once the value is back within its bound by this much (hysteresis);
    // unset: Limits::defaultDeadbandPercent of the bound.
    std::optional<double> deadband;
    // How many frames in a row must be beyond a bound before an alarm is raised; unset:
    // the file's default.
    std::optional<int> minFrames;
};

// What the [defaults] section of the file gives every field without its own.
struct LimitDefaults
{
    double deadbandPercent = 2; // of the bound's magnitude
    int minFrames = 3;
};

enum class LimitLevel : quint8 { Normal, Warning, Alarm };

// Which bound a value crosses: the alarm bound when it crosses both.
struct LimitCrossing
{
    LimitLevel level = LimitLevel::Normal;
    double limit = 0;
    bool high = false; // above the high bound, else below the low one
};

// Whether a frame's measurements are worth reading: a frame cut short or with characters
// that are not hexadecimal digits gives values that would raise false alarms.
bool measurementsReadable(const DecodedFrame &frame);

class Limits : public QObject
{
    Q_OBJECT

public:
    explicit Limits(QObject *parent = nullptr);

    // limits.ini in the user's configuration folder.
    static QString defaultPath();
    // What a new file holds: how to write one, with an example in comments.
    static QString templateText();

    // Reads the file; a missing file means no limits. False (and nothing changed) with a
    // message naming the line and the field if the file cannot be read or has a fault.
    bool load(const QString &path, QString *error);
    // Applies the text of a limits file; false with the message and nothing changed if
    // it has a fault.
    bool setText(const QString &text, QString *error);
    // Applies the text and writes it to the file, only if it has no fault.
    bool save(const QString &path, const QString &text, QString *error);
    // The text last applied (the file's as read or saved).
    QString text() const { return m_text; }

    // The bounds of a column of the field catalogue ("lm124_exp1_vsh1_V"), if it has any:
    // the plots draw them as lines.
    std::optional<FieldLimits> forField(const QString &column) const;
    // Where a field's value stands against its bounds.
    LimitCrossing check(const Field &field, double value) const;
    // The worst level of the frame's measurements (the table colours its row by it).
    LimitLevel worstLevel(const DecodedFrame &frame) const;
    // The fields with bounds, in the catalogue's order, for the alarms to go over.
    struct Entry
    {
        const Field *field;
        FieldLimits limits;
    };
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const LimitDefaults &defaults() const { return m_defaults; }
    // A field's deadband around `bound`, and its frames in a row before an alarm.
    double deadband(const FieldLimits &limits, double bound) const;
    int minFrames(const FieldLimits &limits) const;

    static LimitCrossing check(const FieldLimits &limits, double value);
    // The background of a value or a row at a level: amber, red; readable with black text.
    static QColor colour(LimitLevel level);

signals:
    void changed();

private:
    QList<Entry> m_entries;
    LimitDefaults m_defaults;
    QString m_text;
};

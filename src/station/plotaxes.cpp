// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' time and value ticks and colours.
#include "plotaxes.h"

#include <QDateTime>

#include <cmath>

namespace {

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

enum class Unit { Millisecond, Month, Year };

struct TimeStep
{
    Unit unit;
    qint64 count; // of milliseconds, months or years
};

// Round steps, shortest first: clock steps, days, weeks, months, years.
QList<TimeStep> timeSteps()
{
    QList<TimeStep> steps;
    for (qint64 ms : {1, 2, 5, 10, 20, 50, 100, 200, 500})
        steps.append({Unit::Millisecond, ms});
    for (qint64 s : {1, 2, 5, 10, 15, 30})
        steps.append({Unit::Millisecond, s * second});
    for (qint64 m : {1, 2, 5, 10, 15, 30})
        steps.append({Unit::Millisecond, m * minute});
    for (qint64 h : {1, 2, 3, 6, 12})
        steps.append({Unit::Millisecond, h * hour});
    for (qint64 d : {1, 2, 7, 14})
        steps.append({Unit::Millisecond, d * day});
    for (qint64 m : {1, 2, 3, 6})
        steps.append({Unit::Month, m});
    for (qint64 y = 1; y <= 100000; y *= 10) {
        for (qint64 k : {1, 2, 5})
            steps.append({Unit::Year, k * y});
    }
    return steps;
}

double approxMs(const TimeStep &step)
{
    switch (step.unit) {
    case Unit::Month:
        return double(step.count) * 30.44 * day;
    case Unit::Year:
        return double(step.count) * 365.25 * day;
    case Unit::Millisecond:
        break;
    }
    return double(step.count);
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString format(const TimeStep &step, qint64 fromMs, qint64 toMs)
{
    const bool severalYears = utc(fromMs).date().year() != utc(toMs).date().year();
    switch (step.unit) {
    case Unit::Year:
        return QStringLiteral("yyyy");
    case Unit::Month:
        return QStringLiteral("MMM yyyy");
    case Unit::Millisecond:
        break;
    }
    if (step.count < second)
        return QStringLiteral("HH:mm:ss.zzz");
    if (step.count < minute)
        return QStringLiteral("HH:mm:ss");
    if (step.count < day)
        return toMs - fromMs > day ? QStringLiteral("d MMM HH:mm") : QStringLiteral("HH:mm");
    return severalYears ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM");
}

} // namespace

QList<TimeTick> timeTicks(qint64 fromMs, qint64 toMs, int maxTicks)
{
    QList<TimeTick> ticks;
    if (toMs < fromMs)
        return ticks;
    maxTicks = qMax(2, maxTicks);
    const double span = double(toMs - fromMs);
    static const QList<TimeStep> steps = timeSteps();
    // Weeks start on Mondays: 1970-01-01 was a Thursday.
    const auto originOf = [](const TimeStep &s) {
        return s.count % (7 * day) == 0 ? 4 * day : 0;
    };
    TimeStep step = steps.constLast();
    for (const TimeStep &s : steps) {
        // Clock steps by the ticks they give in this very range (a narrow chart of a few
        // minutes still gets several), calendar ones by their mean length.
        bool fits = false;
        if (s.unit == Unit::Millisecond) {
            const qint64 origin = originOf(s);
            fits = floorDiv(toMs - origin, s.count) - floorDiv(fromMs - origin - 1, s.count)
                <= maxTicks;
        } else {
            fits = span / approxMs(s) <= maxTicks - 1;
        }
        if (fits) {
            step = s;
            break;
        }
    }
    const QString pattern = format(step, fromMs, toMs);
    const auto add = [&](qint64 ms) {
        ticks.append({ms, utc(ms).toString(pattern)});
    };
    if (step.unit == Unit::Millisecond) {
        const qint64 origin = originOf(step);
        qint64 ms = (floorDiv(fromMs - origin - 1, step.count) + 1) * step.count + origin;
        for (; ms <= toMs; ms += step.count)
            add(ms);
        return ticks;
    }
    const QDate first = utc(fromMs).date();
    const qint64 months = step.unit == Unit::Month ? step.count : 12 * step.count;
    qint64 index = qint64(first.year()) * 12 + first.month() - 1;
    index = floorDiv(index + months - 1, months) * months;
    for (;; index += months) {
        const QDate date(int(floorDiv(index, 12)), int(index - floorDiv(index, 12) * 12) + 1, 1);
        const qint64 ms = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        if (ms > toMs || !date.isValid())
            break;
        if (ms >= fromMs)
            add(ms);
    }
    return ticks;
}

QString timeRangeContext(qint64 fromMs, qint64 toMs)
{
    const QDate from = utc(fromMs).date(), to = utc(toMs).date();
    if (from == to)
        return from.toString(QStringLiteral("d MMM yyyy"));
    if (from.daysTo(to) == 1) {
        return from.month() == to.month()
            ? QStringLiteral("%1–%2").arg(from.day()).arg(to.toString(QStringLiteral("d MMM yyyy")))
            : QStringLiteral("%1 – %2").arg(from.toString(QStringLiteral("d MMM yyyy")),
                                            to.toString(QStringLiteral("d MMM yyyy")));
    }
    if (from.year() == to.year())
        return QString::number(from.year());
    return QString();
}

QString timeRangeText(qint64 fromMs, qint64 toMs)
{
    const QDateTime from = utc(fromMs), to = utc(toMs);
    const QString start = from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString end
        = to.toString(from.date() == to.date() ? QStringLiteral("HH:mm:ss")
                                               : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("%1 – %2 UTC").arg(start, end);
}

ValueTicks niceTicks(double lo, double hi, int maxTicks)
{
    ValueTicks ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    if (hi < lo)
        std::swap(lo, hi);
    if (hi == lo) {
        const double pad = lo == 0 ? 1 : std::abs(lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
    maxTicks = qMax(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10((hi - lo) / maxTicks)));
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        const double step = m * magnitude;
        const double first = std::floor(lo / step), last = std::ceil(hi / step);
        if (last - first <= maxTicks || m == 20.0) {
            ticks.step = step;
            ticks.min = first * step;
            ticks.max = last * step;
            break;
        }
    }
    // No "-0" label.
    if (std::abs(ticks.min) < ticks.step * 1e-9)
        ticks.min = 0;
    if (std::abs(ticks.max) < ticks.step * 1e-9)
        ticks.max = 0;
    ticks.decimals = qMax(0, -int(std::floor(std::log10(ticks.step) + 1e-9)));
    return ticks;
}

const QList<QColor> &seriesPalette()
{
    static const QList<QColor> colours {
        QColor(0x2F, 0x7F, 0xD0), // blue
        QColor(0xE8, 0x75, 0x0C), // orange
        QColor(0x2E, 0x9E, 0x48), // green
        QColor(0xD8, 0x43, 0x43), // red
        QColor(0x9A, 0x5F, 0xD0), // violet
        QColor(0x86, 0x90, 0x1C), // olive
        QColor(0xD1, 0x4F, 0xA0), // magenta
        QColor(0x1A, 0x9C, 0x9C), // teal
    };
    return colours;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the plots' axes show, worked out apart from any chart: time ticks in UTC whose
// labels follow the span (seconds, hours and minutes, dates, years), round value ticks
// (steps of 1, 2 or 5 times a power of ten) and the series' colours.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

struct TimeTick
{
    qint64 ms; // since the epoch
    QString label; // UTC
};

// At most `maxTicks` ticks on round UTC times between `fromMs` and `toMs` (both
// included), labelled as the step asks: "HH:mm:ss" under a minute, "HH:mm" under a day
// ("d MMM HH:mm" over a range longer than a day), "d MMM" for days, "MMM yyyy" for
// months, "yyyy" for years; a range over two calendar years writes the year on dates too.
QList<TimeTick> timeTicks(qint64 fromMs, qint64 toMs, int maxTicks);

// What the tick labels leave out, for the axis title: the day ("15 Dec 2026", or
// "15–16 Dec 2026") of a range within two days, the year of a range within a year;
// empty beyond.
QString timeRangeContext(qint64 fromMs, qint64 toMs);

// A range as a title gives it: "2026-12-15 16:40:05 – 16:45:10 UTC", the second date
// written only where it differs.
QString timeRangeText(qint64 fromMs, qint64 toMs);

struct ValueTicks
{
    double min = 0;
    double max = 1;
    double step = 0.5;
    int decimals = 1; // enough to tell the ticks apart
};

// A range holding [lo, hi] whose ends and ticks are multiples of a step of 1, 2 or 5
// times a power of ten, with at most `maxTicks` intervals. A single value gets a small
// range around it.
ValueTicks niceTicks(double lo, double hi, int maxTicks);

// Eight distinct colours, each at least 3:1 against both a white and a dark (#232629)
// background, so that the series read in a light and a dark theme.
const QList<QColor> &seriesPalette();

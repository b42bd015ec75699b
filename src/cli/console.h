// SPDX-License-Identifier: GPL-3.0-or-later
// What quendal-decode says on standard error: error lines, warnings (the first few),
// a progress line on a terminal, and the closing summary.
#pragma once

#include <QElapsedTimer>
#include <QString>

// The counts of a run.
struct Tally
{
    qint64 decoded = 0;
    qint64 flagged = 0; // decoded with a status word
    qint64 dropped = 0;
    qint64 skipped = 0; // non-data KISS frames
};

class Console
{
public:
    static constexpr int maxWarnings = 20;

    explicit Console(bool quiet) : m_quiet(quiet) { m_clock.start(); }

    // "quendal-decode: <message>", whatever quiet says.
    void error(const QString &message);
    // A warning, unless quiet; past maxWarnings only counted.
    void warn(const QString &message);
    qint64 warnings() const { return m_warnings; }
    // A message on the state of a live link, unless quiet; never counted as a warning.
    void info(const QString &message);

    // A progress line, redrawn at most four times a second, for inputs of several
    // megabytes read with standard error on a terminal.
    void enableProgress(qint64 totalBytes);
    void progress(const Tally &tally, qint64 doneBytes, bool force = false);
    void clearProgress();

    // Live: a status line instead of progress, with standard error on a terminal, redrawn
    // at most four times a second unless forced.
    void enableStatus();
    void status(const QString &text, bool force = false);

    void summary(const Tally &tally);

private:
    const bool m_quiet;
    qint64 m_warnings = 0;
    bool m_showProgress = false;
    bool m_showStatus = false;
    bool m_progressShown = false;
    qint64 m_totalBytes = 0;
    qint64 m_lastProgressMs = 0;
    QElapsedTimer m_clock;
};

// One line on standard error: the program's name, then the message.
void printError(const QString &message);

// Qt's own messages (Qt SQL's drivers say a lost connection several times, with blank
// lines) go to standard error as the program's lines, each text once, none when quiet.
// From any thread.
void routeQtMessages(bool quiet);

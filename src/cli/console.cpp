// SPDX-License-Identifier: GPL-3.0-or-later
// Messages, progress and the summary of quendal-decode.
#include "console.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <cstdio>

#include <unistd.h>

namespace {

// Writes messages, a live status or progress line and the closing summary to standard error.
// Lasting output goes through printError(), while the live line is redrawn in place; Console
// methods call clearProgress() before they print, so that a message does not land on the end of
// it. Status and progress share one timer and one shown flag, so either is erased the same way.
// Qt's own messages reach printError() through a handler that routeQtMessages() installs.
constexpr char programName[] = "quendal-decode";
constexpr qint64 progressMinBytes = 4 * 1024 * 1024;
constexpr qint64 progressIntervalMs = 250;

} // namespace

void printError(const QString &message)
{
    const QByteArray line = QByteArray(programName) + ": " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

namespace {

// Set by routeQtMessages() before the handler is installed, so the first message already obeys it.
bool qtMessagesQuiet = false;

void qtMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    static QMutex mutex;
    static QSet<QString> said;
    const QString line = text.simplified();
    if (line.isEmpty() || qtMessagesQuiet)
        return;
    // Qt may call the handler from any thread, so the set of lines already printed is guarded.
    // Each distinct text is printed once, after its white space is collapsed.
    QMutexLocker lock(&mutex);
    if (said.contains(line))
        return;
    said.insert(line);
    printError(line);
}

} // namespace

void routeQtMessages(bool quiet)
{
    qtMessagesQuiet = quiet;
    qInstallMessageHandler(qtMessage);
}

// Does not look at m_quiet: errors are shown even in quiet mode.
void Console::error(const QString &message)
{
    clearProgress();
    printError(message);
}

void Console::warn(const QString &message)
{
    if (m_quiet)
        return;
    // Counting goes on past the limit because summary() reports the total. In quiet mode warnings
    // are not counted.
    ++m_warnings;
    if (m_warnings > maxWarnings)
        return;
    clearProgress();
    printError(message);
    if (m_warnings == maxWarnings)
        printError(QStringLiteral("further warnings not shown"));
}

void Console::info(const QString &message)
{
    if (m_quiet)
        return;
    clearProgress();
    printError(message);
}

void Console::enableStatus()
{
    // Without a terminal the carriage returns and erase codes would end up in a log file.
    m_showStatus = !m_quiet && isatty(STDERR_FILENO);
}

void Console::status(const QString &text, bool force)
{
    if (!m_showStatus)
        return;
    const qint64 now = m_clock.elapsed();
    // Limits redraws to one every 250 ms; `force` skips the wait, not the check for a terminal.
    if (!force && now - m_lastProgressMs < progressIntervalMs)
        return;
    m_lastProgressMs = now;
    const QByteArray line = QByteArray("\r") + programName + ": " + text.toLocal8Bit() + "\033[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void Console::enableProgress(qint64 totalBytes)
{
    m_totalBytes = totalBytes;
    m_showProgress = !m_quiet && isatty(STDERR_FILENO) && totalBytes >= progressMinBytes;
}

void Console::progress(const Tally &tally, qint64 doneBytes, bool force)
{
    if (!m_showProgress)
        return;
    const qint64 now = m_clock.elapsed();
    if (!force && now - m_lastProgressMs < progressIntervalMs)
        return;
    m_lastProgressMs = now;
    // Dropped frames count as read. With 500 frames after 250 ms the rate is 500 * 1000 / 250 =
    // 2000 per second.
    const qint64 frames = tally.decoded + tally.dropped;
    const qint64 rate = now > 0 ? frames * 1000 / now : 0;
    // Capped at 100, in case more bytes are read than the total announced.
    const int percent
        = m_totalBytes > 0 ? int(qMin<qint64>(100, doneBytes * 100 / m_totalBytes)) : 0;
    const QByteArray line = QByteArray("\r") + programName + ": " + QByteArray::number(frames)
        + " frames, " + QByteArray::number(rate) + " frames/s, " + QByteArray::number(percent)
        + "%\033[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void Console::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void Console::summary(const Tally &tally)
{
    clearProgress();
    if (m_quiet)
        return;
    QString text = QStringLiteral("%1 frames read, %2 decoded, %3 flagged, %4 dropped")
                       .arg(tally.decoded + tally.dropped)
                       .arg(tally.decoded)
                       .arg(tally.flagged)
                       .arg(tally.dropped);
    if (tally.skipped)
        text += QStringLiteral(", %1 non-data KISS frames skipped").arg(tally.skipped);
    // Up to the limit each warning was printed, so the count is added only when some were held
    // back.
    if (m_warnings > maxWarnings)
        text += QStringLiteral(", %1 warnings").arg(m_warnings);
    printError(text);
}

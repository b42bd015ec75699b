// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: reads captures, decodes every frame once and writes the chosen format.
#include "decodetool.h"

#include "capturereader.h"
#include "console.h"
#include "decodedframe.h"
#include "options.h"
#include "outputs.h"
#include "outputtarget.h"
#include "systemio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype chunkBytes = 64 * 1024;

QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The run loop: every input read in chunks into a CaptureReader, every frame it finds
// decoded once and handed to the outputs.
class Run : public FrameSink
{
public:
    explicit Run(const Options &options)
        : m_options(options), m_console(options.quiet), m_outputs(options)
    {
    }
    int exec();

    void frame(const RawFrame &frame) override;
    void dropped(const QString &what) override
    {
        ++m_tally.dropped;
        warn(what);
    }
    void skipped() override { ++m_tally.skipped; }
    void notice(const QString &what) override { warn(what); }

private:
    bool checkInputs();
    bool readInput(const QString &name);
    void warn(const QString &what)
    {
        m_console.warn(inputLabel(m_input) + QLatin1String(": ") + what);
    }
    void fail(const QString &message);

    const Options &m_options;
    Console m_console;
    Outputs m_outputs;
    Tally m_tally;
    DecodedFrame m_frame;
    QString m_input;
    bool m_failed = false;
    bool m_countOnly = false;
    bool m_interrupted = false;
    qint64 m_readBytes = 0;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
};

void Run::fail(const QString &message)
{
    if (!m_failed)
        m_console.error(message);
    m_failed = true;
}

void Run::frame(const RawFrame &frame)
{
    if (m_failed)
        return;
    const qint64 index = ++m_tally.decoded;
    if (m_countOnly)
        return;
    decodeFrame(frame, m_frame);
    if (m_frame.status)
        ++m_tally.flagged;
    QString error;
    if (!m_outputs.write(index, m_frame, &error))
        fail(error);
    // Let go of the reader's buffer, so that it can be reused for the next frame.
    m_frame.frameText.clear();
    m_frame.trame.clear();
}

// Every input is looked at without being opened (a FIFO gives its data to one open
// only): it must exist, be readable and not be the output file itself.
bool Run::checkInputs()
{
    FileId output;
    const bool outputExists = !m_options.output.isEmpty() && m_options.output != QLatin1String("-")
        && OutputTarget::identify(nativeFileName(m_options.output), &output);
    for (const QString &name : m_options.inputs) {
        struct stat st;
        if (name == QLatin1String("-")) {
            if (standardStreamClosed(STDIN_FILENO)) {
                fail(QStringLiteral("standard input: closed"));
                return false;
            }
            if (fstat(STDIN_FILENO, &st) != 0)
                continue;
        } else {
            const QByteArray native = nativeFileName(name);
            if (::stat(native.constData(), &st) != 0) {
                fail(errno == ENOENT
                         ? name + QLatin1String(": no such file")
                         : name + QLatin1String(": cannot read: ") + systemError(errno));
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                fail(name + QLatin1String(": is a folder, not a file"));
                return false;
            }
            if (::access(native.constData(), R_OK) != 0) {
                fail(name + QLatin1String(": cannot read: ") + systemError(errno));
                return false;
            }
        }
        if (outputExists && FileId {st.st_dev, st.st_ino} == output) {
            fail(QStringLiteral("%1: is also an input; not overwritten").arg(m_options.output));
            return false;
        }
        if (S_ISREG(st.st_mode))
            m_totalBytes += st.st_size;
    }
    return true;
}

bool Run::readInput(const QString &name)
{
    m_input = name;
    const bool isStdin = name == QLatin1String("-");
    const int fd = isStdin
        ? STDIN_FILENO
        : ::open(nativeFileName(name).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(inputLabel(name) + QLatin1String(": cannot read: ") + systemError(errno));
        return false;
    }
    struct FdCloser
    {
        int fd;
        bool owned;
        ~FdCloser()
        {
            if (owned)
                ::close(fd);
        }
    } closer {fd, !isStdin};

    CaptureReader reader(*this, m_options.kind, m_options.keepBadEscapes, m_countOnly);
    m_outputs.beginInput(name);
    const qint64 decodedBefore = m_tally.decoded;
    const qint64 droppedBefore = m_tally.dropped;
    qint64 inputBytes = 0;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        if (interruptSignal()) {
            m_interrupted = true;
            return false;
        }
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunkBytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(inputLabel(name) + QLatin1String(": read error: ") + systemError(errno));
            return false;
        }
        if (n == 0)
            break;
        inputBytes += n;
        reader.feed(QByteArrayView(chunk.constData(), n));
        m_doneBytes += n;
        if (m_failed)
            return false;
        if (m_outputs.hasError()) {
            // The real error, without the reader's view of a frame cut short.
            fail(m_outputs.errorText());
            return false;
        }
        m_console.progress(m_tally, m_doneBytes);
    }
    reader.finish();
    if (m_outputs.hasError())
        fail(m_outputs.errorText());
    m_readBytes += inputBytes;
    if (!m_failed && inputBytes > 0 && m_tally.decoded == decodedBefore
        && m_tally.dropped == droppedBefore)
        m_console.warn(inputLabel(name) + QLatin1String(": no frame found"));
    return !m_failed;
}

int Run::exec()
{
    if (!checkInputs())
        return 2;
    QString error;
    if (!m_outputs.open(&error)) {
        fail(error);
        return 2;
    }
    m_countOnly = m_options.format == OutputFormat::None && m_options.journalFolder.isEmpty();
    m_console.enableProgress(m_totalBytes);
    catchInterrupts();

    for (const QString &name : m_options.inputs) {
        if (!readInput(name))
            break;
    }
    if (m_interrupted) {
        // Journals are whole or absent; a replaced output stays as it was.
        m_outputs.interrupt();
        m_console.clearProgress();
        const int signal = interruptSignal();
        m_console.error(signal == SIGTERM ? QStringLiteral("terminated")
                                          : QStringLiteral("interrupted"));
        return 128 + signal;
    }
    if (!m_outputs.close(m_failed, &error))
        fail(error);
    if (m_failed) {
        m_console.clearProgress();
        return 2;
    }
    m_console.summary(m_tally);
    // Something was read, but not one frame in it: not a silent success.
    return m_readBytes > 0 && m_tally.decoded == 0 ? 1 : 0;
}

} // namespace

int runDecodeTool(const QStringList &arguments)
{
    const ParsedOptions parsed = parseOptions(arguments);
    switch (parsed.action) {
    case ParsedOptions::Print: {
        const QByteArray text = parsed.text.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return parsed.exitCode;
    }
    case ParsedOptions::Fail:
        printError(parsed.text);
        return parsed.exitCode;
    case ParsedOptions::Run:
        break;
    }
    Run run(parsed.options);
    return run.exec();
}

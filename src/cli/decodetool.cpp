// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: reads captures, decodes every frame once and writes the chosen format.
#include "decodetool.h"

#include "capturereader.h"
#include "console.h"
#include "decodedframe.h"
#include "options.h"
#include "outputs.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype chunkBytes = 64 * 1024;

QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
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

bool Run::checkInputs()
{
    for (const QString &name : m_options.inputs) {
        if (name == QLatin1String("-")) {
            struct stat st;
            if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
                m_totalBytes += st.st_size;
            continue;
        }
        const QFileInfo info(name);
        if (!info.exists()) {
            fail(name + QLatin1String(": no such file"));
            return false;
        }
        if (info.isDir()) {
            fail(name + QLatin1String(": is a folder, not a file"));
            return false;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(name + QLatin1String(": cannot read: ") + file.errorString());
            return false;
        }
        if (info.isFile())
            m_totalBytes += info.size();
    }
    return true;
}

bool Run::readInput(const QString &name)
{
    m_input = name;
    QFile file;
    const bool isStdin = name == QLatin1String("-");
    const bool opened = isStdin
        ? file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered)
        : (file.setFileName(name), file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    if (!opened) {
        fail(inputLabel(name) + QLatin1String(": cannot read: ") + file.errorString());
        return false;
    }

    CaptureReader reader(*this, m_options.kind, m_options.keepBadEscapes, m_countOnly);
    m_outputs.beginInput(name);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunkBytes);
        if (n < 0) {
            fail(inputLabel(name) + QLatin1String(": read error: ") + file.errorString());
            return false;
        }
        if (n == 0)
            break;
        reader.feed(QByteArrayView(chunk.constData(), n));
        m_doneBytes += n;
        if (m_failed || m_outputs.hasError())
            break;
        m_console.progress(m_tally, m_doneBytes);
    }
    if (m_failed)
        return false;
    reader.finish();
    if (m_outputs.hasError())
        fail(m_outputs.errorText());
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

    for (const QString &name : m_options.inputs) {
        if (!readInput(name))
            break;
    }
    if (!m_outputs.close(m_failed, &error))
        fail(error);
    if (m_failed) {
        m_console.clearProgress();
        return 2;
    }
    m_console.summary(m_tally);
    return 0;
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

// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: reads captures, decodes every frame once and writes the chosen format.
#include "decodetool.h"

#include "decodedframe.h"
#include "framewriters.h"
#include "kissdecoder.h"
#include "options.h"
#include "textreaders.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char programName[] = "quendal-decode";
constexpr qsizetype chunkBytes = 64 * 1024;
constexpr qsizetype detectBytes = 4096;
constexpr int maxWarnings = 20;
constexpr qint64 progressMinBytes = 4 * 1024 * 1024;
constexpr qint64 progressIntervalMs = 250;

void printError(const QString &message)
{
    const QByteArray line = QByteArray(programName) + ": " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

class Run : public FrameSink
{
public:
    explicit Run(const Options &options) : m_options(options) { }
    int exec();

    void frame(const RawFrame &frame) override;
    void dropped(const QString &what) override
    {
        ++m_dropped;
        warn(what);
    }
    void skipped() override { ++m_skipped; }
    void notice(const QString &what) override { warn(what); }

private:
    bool checkInputs();
    bool openOutput();
    bool readInput(const QString &name);
    void warn(const QString &what);
    void fail(const QString &message);
    void progress(bool force);
    void clearProgress();
    void summary();

    const Options &m_options;
    std::unique_ptr<QFileDevice> m_device;
    std::unique_ptr<OutputBuffer> m_out;
    std::unique_ptr<FrameWriter> m_writer;
    std::unique_ptr<JournalFolder> m_journals;
    DecodedFrame m_frame;
    QString m_input;
    bool m_failed = false;
    qint64 m_decoded = 0;
    qint64 m_flagged = 0;
    qint64 m_dropped = 0;
    qint64 m_skipped = 0;
    qint64 m_warnings = 0;
    // Progress
    bool m_showProgress = false;
    bool m_progressShown = false;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    qint64 m_lastProgressMs = 0;
    QElapsedTimer m_clock;
};

QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
}

void Run::warn(const QString &what)
{
    if (m_options.quiet)
        return;
    ++m_warnings;
    if (m_warnings > maxWarnings)
        return;
    clearProgress();
    printError(inputLabel(m_input) + QLatin1String(": ") + what);
    if (m_warnings == maxWarnings)
        printError(QStringLiteral("further warnings not shown"));
}

void Run::fail(const QString &message)
{
    if (!m_failed) {
        clearProgress();
        printError(message);
    }
    m_failed = true;
}

void Run::frame(const RawFrame &frame)
{
    if (m_failed)
        return;
    ++m_decoded;
    if (m_options.format == OutputFormat::None && !m_journals)
        return;
    decodeFrame(frame, m_frame);
    if (m_frame.status)
        ++m_flagged;
    if (m_writer)
        m_writer->write(m_decoded, m_frame, *m_out);
    if (m_journals) {
        QString error;
        if (!m_journals->write(m_decoded, m_frame, &error))
            fail(error);
    }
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

bool Run::openOutput()
{
    if (m_options.output.isEmpty() || m_options.output == QLatin1String("-")) {
        auto out = std::make_unique<QFile>();
        if (!out->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(QStringLiteral("standard output: ") + out->errorString());
            return false;
        }
        m_device = std::move(out);
    } else {
        if (QFileInfo(m_options.output).isDir()) {
            fail(m_options.output + QLatin1String(": cannot write: is a folder"));
            return false;
        }
        // Written beside the target and renamed over it at the end: a failed run leaves
        // no half-written file and an earlier file of that name as it was.
        auto out = std::make_unique<QSaveFile>(m_options.output);
        if (!out->open(QIODevice::WriteOnly)) {
            fail(m_options.output + QLatin1String(": cannot write: ") + out->errorString());
            return false;
        }
        m_device = std::move(out);
    }
    m_out = std::make_unique<OutputBuffer>(m_device.get());

    if (!m_options.journalFolder.isEmpty()) {
        const QString &folder = m_options.journalFolder;
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir()) {
            fail(folder + QLatin1String(": cannot write journals: not a folder"));
            return false;
        }
        if (!info.exists() && !QDir().mkpath(folder)) {
            fail(folder + QLatin1String(": cannot create the journal folder"));
            return false;
        }
        m_journals = std::make_unique<JournalFolder>(folder, QDateTime::currentDateTime());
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

    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    const auto readChunk = [&](char *to, qsizetype size) -> qint64 {
        const qint64 n = file.read(to, size);
        if (n < 0)
            fail(inputLabel(name) + QLatin1String(": read error: ") + file.errorString());
        return n;
    };

    // The first bytes decide the kind unless it is given.
    qsizetype headSize = 0;
    bool atEnd = false;
    while (headSize < detectBytes) {
        const qint64 n = readChunk(chunk.data() + headSize, chunkBytes - headSize);
        if (n < 0)
            return false;
        if (n == 0) {
            atEnd = true;
            break;
        }
        headSize += n;
    }
    // A text file saved with a UTF-8 byte order mark: the mark is no part of the text
    // (pasting such a file into the window would not carry it either).
    qsizetype skip = 0;
    if (m_options.kind != InputKind::Kiss
        && QByteArrayView(chunk.constData(), headSize).startsWith("\xef\xbb\xbf"))
        skip = 3;
    const InputKind kind = m_options.kind != InputKind::Auto
        ? m_options.kind
        : detectInputKind(QByteArrayView(chunk.constData() + skip, headSize - skip), atEnd);

    KissDecoder kiss(*this, m_options.keepBadEscapes);
    kiss.setTextless(m_options.format == OutputFormat::None && !m_journals);
    DumpReader dump(*this);
    HexLineReader hex(*this, m_options.keepBadEscapes);
    const auto feed = [&](QByteArrayView bytes) {
        switch (kind) {
        case InputKind::Kiss:
            kiss.feed(bytes);
            break;
        case InputKind::Dump:
            dump.feed(bytes);
            break;
        case InputKind::HexLines:
        case InputKind::Auto:
            hex.feed(bytes);
            break;
        }
    };
    if (m_writer)
        m_writer->beginInput(name);

    qsizetype size = headSize;
    for (;;) {
        feed(QByteArrayView(chunk.constData() + skip, size - skip));
        skip = 0;
        m_doneBytes += size;
        if (m_failed || m_out->hasError())
            break;
        progress(false);
        if (atEnd)
            break;
        const qint64 n = readChunk(chunk.data(), chunkBytes);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        size = qsizetype(n);
    }
    if (m_failed)
        return false;
    switch (kind) {
    case InputKind::Kiss:
        kiss.finish(false);
        break;
    case InputKind::Dump:
        dump.finish();
        break;
    case InputKind::HexLines:
    case InputKind::Auto:
        hex.finish();
        break;
    }
    if (m_out->hasError()) {
        fail(QStringLiteral("%1: cannot write: %2")
                 .arg(m_options.output.isEmpty() ? QStringLiteral("standard output")
                                                 : m_options.output,
                      m_out->errorString()));
    }
    return !m_failed;
}

void Run::progress(bool force)
{
    if (!m_showProgress)
        return;
    const qint64 now = m_clock.elapsed();
    if (!force && now - m_lastProgressMs < progressIntervalMs)
        return;
    m_lastProgressMs = now;
    const qint64 frames = m_decoded + m_dropped;
    const qint64 rate = now > 0 ? frames * 1000 / now : 0;
    const int percent
        = m_totalBytes > 0 ? int(qMin<qint64>(100, m_doneBytes * 100 / m_totalBytes)) : 0;
    const QByteArray line = QByteArray("\r") + programName + ": " + QByteArray::number(frames)
        + " frames, " + QByteArray::number(rate) + " frames/s, " + QByteArray::number(percent)
        + "%\033[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void Run::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void Run::summary()
{
    clearProgress();
    if (m_options.quiet)
        return;
    QString text = QStringLiteral("%1 frames read, %2 decoded, %3 flagged, %4 dropped")
                       .arg(m_decoded + m_dropped)
                       .arg(m_decoded)
                       .arg(m_flagged)
                       .arg(m_dropped);
    if (m_skipped)
        text += QStringLiteral(", %1 non-data KISS frames skipped").arg(m_skipped);
    if (m_warnings > maxWarnings)
        text += QStringLiteral(", %1 warnings").arg(m_warnings);
    printError(text);
}

int Run::exec()
{
    m_clock.start();
    if (!checkInputs() || !openOutput())
        return 2;
    m_showProgress = !m_options.quiet && isatty(STDERR_FILENO) && m_totalBytes >= progressMinBytes;

    m_writer = makeFrameWriter(m_options.format);
    if (m_writer)
        m_writer->begin(*m_out);
    for (const QString &name : m_options.inputs) {
        if (!readInput(name))
            break;
    }
    if (!m_failed && !m_out->flush())
        fail(QStringLiteral("%1: cannot write: %2")
                 .arg(m_options.output.isEmpty() ? QStringLiteral("standard output")
                                                 : m_options.output,
                      m_out->errorString()));
    if (auto *save = qobject_cast<QSaveFile *>(m_device.get())) {
        if (m_failed)
            save->cancelWriting();
        else if (!save->commit())
            fail(m_options.output + QLatin1String(": cannot write: ") + save->errorString());
    }
    if (m_failed) {
        clearProgress();
        return 2;
    }
    summary();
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

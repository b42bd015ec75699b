// SPDX-License-Identifier: GPL-3.0-or-later
// Two roles of a run naming one file.
#include "sharedfiles.h"

#include "outputtarget.h"
#include "systemio.h"

#include <QRegularExpression>

#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RunFile
{
    QString name; // as given
    QString role; // what it is in the run, as an error names it
    int group = 0; // files of one group may share (the inputs among themselves)
    bool exists = false;
    FileId id;
    QByteArray path; // a name not yet taken: its folder's real path and its own name
};

QByteArray realFolderPath(const QByteArray &folder)
{
    QByteArray path = folder;
    if (char *resolved = ::realpath(folder.isEmpty() ? "." : folder.constData(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    return path;
}

RunFile describe(const QString &name, const QString &role, int group)
{
    RunFile file;
    file.name = name;
    file.role = role;
    file.group = group;
    struct stat st;
    const QByteArray native = nativeFileName(name);
    if (name == QLatin1String("-")) {
        file.exists = ::fstat(STDIN_FILENO, &st) == 0;
    } else {
        file.exists = ::stat(native.constData(), &st) == 0;
    }
    if (file.exists) {
        file.id = {st.st_dev, st.st_ino};
        return file;
    }
    // Not there yet: the same new name, however spelt, is the same file to be.
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? native.left(slash + 1) : QByteArray();
    file.path = realFolderPath(folder) + '/' + native.mid(slash + 1);
    return file;
}

bool isFileArchive(const QString &target)
{
    return !target.contains(QLatin1String("://"));
}

void addArchive(std::vector<RunFile> &files, const QString &target, const QString &option,
                int group)
{
    if (!isFileArchive(target))
        return;
    files.push_back(describe(target, QStringLiteral("the archive (%1)").arg(option), group));
    // SQLite's companions of the file: its write-ahead log, its shared memory, its rollback
    // journal.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        files.push_back(describe(
            target + QLatin1String(suffix),
            QStringLiteral("a companion file of the archive (%1 %2)").arg(option, target), group));
    }
}

bool sameFile(const RunFile &a, const RunFile &b)
{
    if (a.exists != b.exists)
        return false;
    return a.exists ? a.id == b.id : a.path == b.path;
}

} // namespace

QString sharedFileError(const Options &options)
{
    enum Group { Inputs, ArchiveRead, ArchiveWritten, KissCapture, Output, JournalFolder };
    std::vector<RunFile> files;
    for (const QString &input : options.inputs)
        files.push_back(describe(input, QStringLiteral("an input"), Inputs));
    if (!options.fromArchive.isEmpty())
        addArchive(files, options.fromArchive, QStringLiteral("--from-archive"), ArchiveRead);
    if (!options.archive.isEmpty())
        addArchive(files, options.archive, QStringLiteral("--archive"), ArchiveWritten);
    if (!options.kissOut.isEmpty())
        files.push_back(describe(options.kissOut, QStringLiteral("the KISS capture (--kiss-out)"),
                                 KissCapture));
    if (!options.output.isEmpty() && options.output != QLatin1String("-"))
        files.push_back(describe(options.output, QStringLiteral("the output (-o)"), Output));
    if (!options.journalFolder.isEmpty())
        files.push_back(describe(options.journalFolder,
                                 QStringLiteral("the journal folder (--journal-dir)"),
                                 JournalFolder));

    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (files[i].group != files[j].group && sameFile(files[i], files[j]))
                return QStringLiteral("%1: is also %2; not overwritten")
                    .arg(files[i].name, files[j].role);
        }
    }

    // A journal is written under a free name of its pattern; a file of the run under such
    // a name in that folder could be taken or replaced by one.
    if (!options.journalFolder.isEmpty()) {
        static const QRegularExpression journalName(QStringLiteral("^meravok-.*\\.xml$"));
        const QByteArray folder = realFolderPath(nativeFileName(options.journalFolder));
        for (const RunFile &file : files) {
            if (file.group == Inputs || file.group == JournalFolder)
                continue;
            const QByteArray native = nativeFileName(file.name);
            const qsizetype slash = native.lastIndexOf('/');
            const QByteArray parent = slash >= 0 ? native.left(slash + 1) : QByteArray();
            if (realFolderPath(parent) == folder
                && journalName.match(QString::fromLocal8Bit(native.mid(slash + 1))).hasMatch())
                return QStringLiteral("%1: is also %2; not overwritten")
                    .arg(file.name, QStringLiteral("a journal's name in the journal folder"));
        }
    }
    return QString();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry archive through Qt SQL: the layout and its steps, the queued writes, the
// reads back.
#include "archive.h"

#include "archivetarget.h"
#include "codecs.h"
#include "framewriters.h"
#include "outputbuffer.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

// Serialises creation and migration between PostgreSQL writers (pg_advisory_xact_lock).
constexpr qint64 migrationLockKey = 0x51454e44414c; // "QENDAL"
constexpr int commitAttempts = 4;
constexpr int retryMs = 1000;

QAtomicInt connectionCounter;

// Where the archive is: a file, or a PostgreSQL server.
struct Target
{
    bool postgres = false;
    QString file;
    QString user, password, host, database;
    int port = -1;
    QString shown; // the target as messages name it (no password)
};

bool parseTarget(const QString &text, Target *target, QString *error)
{
    target->shown = maskedArchiveTarget(text);
    QString rest;
    for (const char *scheme : {"postgresql://", "postgres://"}) {
        if (text.startsWith(QLatin1String(scheme)))
            rest = text.mid(qsizetype(qstrlen(scheme)));
    }
    if (rest.isEmpty() && !text.startsWith(QLatin1String("postgres"))) {
        target->file = text;
        return true;
    }
    if (rest.isEmpty() && !text.contains(QLatin1String("://"))) {
        target->file = text;
        return true;
    }
    target->postgres = true;
    const auto decode = [](const QString &s) {
        return QUrl::fromPercentEncoding(s.toUtf8());
    };
    QString query;
    const qsizetype q = rest.indexOf(u'?');
    if (q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    target->database = slash >= 0 ? decode(rest.mid(slash + 1)) : QString();
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        target->user = decode(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            target->password = decode(userInfo.mid(colon + 1));
    }
    QString portText;
    if (authority.startsWith(u'[')) { // [::1]:5432
        const qsizetype close = authority.indexOf(u']');
        target->host = authority.mid(1, close - 1);
        if (authority.mid(close + 1).startsWith(u':'))
            portText = authority.mid(close + 2);
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        target->host = decode(colon >= 0 ? authority.left(colon) : authority);
        if (colon >= 0)
            portText = authority.mid(colon + 1);
    }
    const QUrlQuery parameters(query);
    for (const auto &item : parameters.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("host"))
            target->host = item.second;
        else if (item.first == QLatin1String("port"))
            portText = item.second;
        else if (item.first == QLatin1String("user"))
            target->user = item.second;
        else if (item.first == QLatin1String("password"))
            target->password = item.second;
        else if (item.first == QLatin1String("dbname"))
            target->database = item.second;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        target->port = portText.toInt(&ok);
        if (!ok || target->port <= 0 || target->port > 65535) {
            *error = target->shown + QLatin1String(": not a port number: ") + portText;
            return false;
        }
    }
    if (target->database.isEmpty())
        target->database = target->user;
    if (target->database.isEmpty()) {
        *error = target->shown + QLatin1String(": no database name (postgresql://user@host/db)");
        return false;
    }
    return true;
}

// The driver's message on one line.
QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    text.replace(QLatin1String("\r\n"), QLatin1String("; "));
    text.replace(u'\n', QLatin1String("; "));
    return text;
}

enum class ColumnType { Text, Integer, BigInteger, Real, Blob };

ColumnType columnType(const QByteArray &name)
{
    if (name.endsWith("_callsign") || name.endsWith("_utc") || name == "repeater_path"
        || name == "frame_type" || name == "status")
        return ColumnType::Text;
    if (name.endsWith("_ssid"))
        return ColumnType::Integer;
    if (name.endsWith("_unix"))
        return ColumnType::BigInteger;
    if (name == "frame_hex")
        return ColumnType::Blob;
    return ColumnType::Real;
}

double nullableNumber(const QVariant &value)
{
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

quint32 flagsOf(const QString &statusText)
{
    quint32 flags = 0;
    for (const QString &word : statusText.split(u';', Qt::SkipEmptyParts))
        flags |= statusFlag(word.toLatin1());
    return flags;
}

} // namespace

// ---- layout

QByteArrayList Archive::frameColumns()
{
    // The CSV's columns without those of the reception (index, input, reception_utc).
    return CsvWriter::columns().mid(3);
}

QByteArrayList Archive::seriesColumns()
{
    QByteArrayList names;
    for (const QByteArray &name : frameColumns()) {
        const ColumnType type = columnType(name);
        if (type == ColumnType::Real || type == ColumnType::BigInteger)
            names << name;
    }
    return names;
}

QStringList Archive::schemaStep(int from, bool postgres)
{
    const QString id = postgres
        ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
        : QStringLiteral("INTEGER PRIMARY KEY");
    const QString blob = postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    const QString real = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    switch (from) {
    case 0: {
        // Version 1: the frames, their receptions, and what makes a reception unique.
        QString frames
            = QStringLiteral("CREATE TABLE frames (id %1, hash %2 NOT NULL UNIQUE").arg(id, blob);
        for (const QByteArray &name : frameColumns()) {
            frames += QLatin1String(", ") + QLatin1String(name) + u' ';
            switch (columnType(name)) {
            case ColumnType::Text:
                frames += QLatin1String("TEXT");
                if (!name.endsWith("_utc") && name != "repeater_path")
                    frames += QLatin1String(" NOT NULL");
                break;
            case ColumnType::Integer:
                frames += QLatin1String("INTEGER NOT NULL");
                break;
            case ColumnType::BigInteger:
                frames += QLatin1String("BIGINT NOT NULL");
                break;
            case ColumnType::Real:
                frames += real;
                break;
            case ColumnType::Blob:
                frames += blob + QLatin1String(" NOT NULL");
                break;
            }
        }
        frames += u')';
        return {
            QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
            frames,
            QStringLiteral("CREATE TABLE receptions (id %1, "
                           "frame_id BIGINT NOT NULL REFERENCES frames (id), "
                           "station TEXT NOT NULL, reception_unix_ms BIGINT, "
                           "input TEXT NOT NULL, position BIGINT NOT NULL, "
                           "reader_status TEXT NOT NULL DEFAULT '')")
                .arg(id),
            QStringLiteral("CREATE UNIQUE INDEX receptions_timed ON receptions "
                           "(station, reception_unix_ms, frame_id) "
                           "WHERE reception_unix_ms IS NOT NULL"),
            QStringLiteral("CREATE UNIQUE INDEX receptions_untimed ON receptions "
                           "(station, input, position, frame_id) "
                           "WHERE reception_unix_ms IS NULL"),
        };
    }
    case 1:
        // Version 2: time-range queries, by reception time (in read order) and by the
        // frame's own clock.
        return {
            postgres ? QStringLiteral("CREATE INDEX receptions_time ON receptions "
                                      "(reception_unix_ms NULLS FIRST, id)")
                     : QStringLiteral("CREATE INDEX receptions_time ON receptions "
                                      "(reception_unix_ms)"),
            QStringLiteral("CREATE INDEX frames_tm_timestamp ON frames (tm_timestamp_unix)"),
        };
    case 2: {
        // Version 3 (SQLite): a frame is found by the first 8 bytes of its hash. The unique
        // index of the whole 32-byte hash takes each new frame at a random place; over a
        // million frames it outgrew the page cache and each batch rewrote most of it. A
        // third of the size, the prefix index stays in the cache; the full hash is still
        // compared, and writers, one at a time (BEGIN IMMEDIATE), look before they insert.
        // PostgreSQL keeps its unique index: its writers insert concurrently.
        if (postgres)
            return {};
        QStringList steps;
        QString columns = QStringLiteral("id, hash");
        for (const QByteArray &name : frameColumns())
            columns += QLatin1String(", ") + QLatin1String(name);
        QString table = schemaStep(0, false).at(1);
        table.replace(QLatin1String("CREATE TABLE frames (id INTEGER PRIMARY KEY, hash BLOB "
                                    "NOT NULL UNIQUE"),
                      QLatin1String("CREATE TABLE frames_v3 (id INTEGER PRIMARY KEY, hash BLOB "
                                    "NOT NULL"));
        return {
            table,
            QStringLiteral("INSERT INTO frames_v3 (%1) SELECT %1 FROM frames ORDER BY id")
                .arg(columns),
            QStringLiteral("DROP TABLE frames"),
            QStringLiteral("ALTER TABLE frames_v3 RENAME TO frames"),
            QStringLiteral("CREATE INDEX frames_tm_timestamp ON frames (tm_timestamp_unix)"),
            QStringLiteral("CREATE INDEX frames_hash_prefix ON frames (substr(hash, 1, 8))"),
        };
    }
    case 3:
        // Version 4 (SQLite): a frame is found by its TM timestamp and its hash prefix.
        // Frames come roughly in the order of their own clock, so each new one lands
        // near the end of this index, where the hash prefix alone took it anywhere and
        // rewrote most of the index's pages with each batch. The same index answers
        // time-range queries on the frame's clock.
        if (postgres)
            return {};
        return {
            QStringLiteral("DROP INDEX frames_hash_prefix"),
            QStringLiteral("DROP INDEX frames_tm_timestamp"),
            QStringLiteral("CREATE INDEX frames_tm_hash ON frames "
                           "(tm_timestamp_unix, substr(hash, 1, 8))"),
        };
    default:
        return {};
    }
}

// ---- opening

// SQLite writes through its own API on Qt's connection: Qt SQL's binding (a QVariant and
// a placeholder name built for each of ~70 values a frame) cost more than SQLite's work.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }

    bool prepare(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        return sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                  &m_stmt, nullptr)
            == SQLITE_OK;
    }
    void start() { m_index = 0; }
    // Qt SQL's types, so that a row reads back as one Qt SQL wrote.
    void bind(int value) { sqlite3_bind_int(m_stmt, ++m_index, value); }
    void bind(qint64 value) { sqlite3_bind_int64(m_stmt, ++m_index, value); }
    void bind(double value) { sqlite3_bind_double(m_stmt, ++m_index, value); }
    void bindNull() { sqlite3_bind_null(m_stmt, ++m_index); }
    // The values are bound where they are, not copied: they outlive the step.
    void bindBlob(const QByteArray &value)
    {
        if (value.isNull())
            return bindNull();
        sqlite3_bind_blob(m_stmt, ++m_index, value.constData(), int(value.size()), SQLITE_STATIC);
    }
    // UTF-8; an empty text is '' (SQLite takes a null pointer for NULL).
    void bindText(QByteArrayView utf8)
    {
        sqlite3_bind_text(m_stmt, ++m_index, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()),
                          SQLITE_STATIC);
    }
    void bindTextOrNull(QByteArrayView utf8)
    {
        if (utf8.isNull())
            return bindNull();
        bindText(utf8);
    }
    // One run: SQLITE_DONE or SQLITE_ROW, else the error's code.
    int step() { return sqlite3_step(m_stmt); }
    qint64 column(int i) const { return sqlite3_column_int64(m_stmt, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    QByteArray blob(int i) const
    {
        // Raw view: valid until the next step or reset.
        return QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)),
                                       sqlite3_column_bytes(m_stmt, i));
    }
    void reset() { sqlite3_reset(m_stmt); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_index = 0;
};

namespace {

// Gathers the values of rows, column by column, into PostgreSQL array literals: a whole
// chunk of rows goes in one run of a prepared statement (unnest), parsed and planned once.
// A statement of rows of values spent ten times longer being parsed and planned than
// being run.
class ArrayBinder
{
public:
    void start() { m_index = 0; }
    void bind(int value) { number(QByteArray::number(value)); }
    void bind(qint64 value) { number(QByteArray::number(value)); }
    void bind(double value)
    {
        // NaN is no value, as in SQLite.
        if (std::isnan(value))
            return bindNull();
        if (std::isinf(value))
            return number(value > 0 ? "Infinity" : "-Infinity");
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        number(QByteArrayView(text, end - text));
    }
    void bindNull() { number("NULL"); }
    // As hexadecimal text, decoded by the statement; quoted, so that an empty one is
    // still an element.
    void bindBlob(const QByteArray &value)
    {
        if (value.isNull())
            return bindNull();
        next() += '"' + value.toHex() + '"';
    }
    void bindText(QByteArrayView utf8)
    {
        QByteArray &array = next();
        array += '"';
        for (const char c : utf8) {
            if (c == '"' || c == '\\')
                array += '\\';
            array += c;
        }
        array += '"';
    }
    void bindTextOrNull(QByteArrayView utf8)
    {
        if (utf8.isNull())
            return bindNull();
        bindText(utf8);
    }
    // Binds the arrays to the query's placeholders in order, and starts over.
    void bindTo(QSqlQuery &query)
    {
        for (qsizetype i = 0; i < m_arrays.size(); ++i) {
            QByteArray &array = m_arrays[i];
            array.prepend('{');
            array += '}';
            query.bindValue(int(i), QString::fromUtf8(array));
        }
        m_arrays.clear();
        m_index = 0;
    }

private:
    QByteArray &next()
    {
        if (m_index == m_arrays.size())
            m_arrays.append(QByteArray());
        QByteArray &array = m_arrays[m_index++];
        if (!array.isEmpty())
            array += ',';
        return array;
    }
    void number(QByteArrayView text) { next() += text; }

    QList<QByteArray> m_arrays;
    qsizetype m_index = 0;
};

// Rows per run of a PostgreSQL statement.
constexpr qsizetype pgRowsPerRun = 5000;

// The statements the PostgreSQL writer prepares: arrays of values in, rows out.
QString pgInsertFrames()
{
    QString names = QStringLiteral("hash");
    QString values = QStringLiteral("decode(u.c0, 'hex')");
    QString arrays = QStringLiteral("?::text[]");
    QString aliases = QStringLiteral("c0");
    int i = 0;
    for (const QByteArray &name : Archive::frameColumns()) {
        const QString alias = QStringLiteral("c%1").arg(++i);
        names += QLatin1String(", ") + QLatin1String(name);
        aliases += QLatin1String(", ") + alias;
        switch (columnType(name)) {
        case ColumnType::Text:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::text[]");
            break;
        case ColumnType::Integer:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::integer[]");
            break;
        case ColumnType::BigInteger:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::bigint[]");
            break;
        case ColumnType::Real:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::double precision[]");
            break;
        case ColumnType::Blob:
            values += QStringLiteral(", decode(u.%1, 'hex')").arg(alias);
            arrays += QLatin1String(", ?::text[]");
            break;
        }
    }
    return QStringLiteral("INSERT INTO frames (%1) SELECT %2 FROM unnest(%3) AS u(%4) "
                          "ON CONFLICT (hash) DO NOTHING RETURNING id, hash")
        .arg(names, values, arrays, aliases);
}

} // namespace

struct Archive::Statements
{
    // PostgreSQL
    QSqlQuery insertFrame;
    QSqlQuery findFrame;
    QSqlQuery insertReception;
    // SQLite
    sqlite3 *db = nullptr;
    SqliteStatement liteInsertFrame;
    SqliteStatement liteFindFrame;
    SqliteStatement liteNewestFrame;
    SqliteStatement liteInsertReception;
};

struct Archive::Timer
{
    QTimer timer;
};

// Copies the write-ahead log into the database on a connection and thread of its own
// while a batch import goes on: done by the writer after its commits, the copy and its
// syncs took a quarter of an import's time. Passive: it never holds the writer up.
class Archive::Checkpointer
{
public:
    explicit Checkpointer(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 1000);
        // A connection knows the log only once it has read the database.
        sqlite3_exec(m_db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
        m_thread = std::thread([this] { run(); });
    }
    ~Checkpointer()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        sqlite3_close(m_db);
    }
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    bool isRunning() const { return m_db != nullptr; }
    // A commit was written: copy it.
    void committed()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_asked;
        }
        m_changed.notify_all();
    }
    // Waits until every commit so far is copied. The writer's next transaction then
    // starts the log over: without a pause now and then, the copy would always be one
    // commit behind and the log would grow without end.
    void waitCopied()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == m_asked; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_done != m_asked || m_stop; });
            if (m_stop)
                return;
            const quint64 asked = m_asked;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            m_done = asked;
            m_changed.notify_all();
        }
    }

    sqlite3 *m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_asked = 0;
    quint64 m_done = 0;
    bool m_stop = false;
};

namespace {
// Commits a batch import writes between two waits for the checkpointer: the log holds
// at most about this many batches (some 200 MB with batches of 20,000 frames).
constexpr int commitsPerCopyWait = 8;
} // namespace

Archive::Archive()
    : m_connection(
        QStringLiteral("quendal-archive-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Archive::~Archive()
{
    close();
}

bool Archive::isOpen() const
{
    return QSqlDatabase::contains(m_connection)
        && QSqlDatabase::database(m_connection, false).isOpen();
}

void Archive::close()
{
    settle();
    m_timer.reset();
    // Stopped first: the writer's connection, the last to close, copies what is left
    // and removes the log.
    m_checkpointer.reset();
    m_statements.reset();
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString Archive::describe(const QString &what, const QString &driverText) const
{
    Target target;
    QString ignored;
    parseTarget(m_target, &target, &ignored);
    return target.shown + QLatin1String(": ") + what
        + (driverText.isEmpty() ? QString() : QLatin1String(": ") + driverText);
}

bool Archive::exec(const QString &sql, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(sql))
        return true;
    *error = errorText(query.lastError());
    return false;
}

bool Archive::connect(QString *error)
{
    Target target;
    if (!parseTarget(m_target, &target, error))
        return false;
    m_postgres = target.postgres;
    const QString driver = m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = describe(QStringLiteral("cannot open the archive"),
                          QStringLiteral("the Qt SQL driver %1 is not installed (Debian: %2)")
                              .arg(driver,
                                   m_postgres ? QStringLiteral("libqt6sql6-psql")
                                              : QStringLiteral("libqt6sql6-sqlite")));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    if (m_postgres) {
        db.setDatabaseName(target.database);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setHostName(target.host);
        if (target.port > 0)
            db.setPort(target.port);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(target.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    }
    if (!db.open()) {
        *error = describe(QStringLiteral("cannot open the archive"), errorText(db.lastError()));
        return false;
    }
    return true;
}

bool Archive::open(const QString &target, QString *error, Access access)
{
    // SQLite counts each allocation under a process-wide lock unless told otherwise before
    // it starts (a no-op once it has).
    [[maybe_unused]] static const int noMemoryStatistics
        = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    close();
    m_target = target;
    m_error.clear();
    Target parsed;
    if (!parseTarget(target, &parsed, error))
        return false;
    if (!parsed.postgres) {
        const QFileInfo info(parsed.file);
        if (access == Access::ReadOnly && !info.exists()) {
            *error = describe(QStringLiteral("cannot open the archive"),
                              QStringLiteral("no such file"));
            return false;
        }
        if (info.isDir()) {
            *error = describe(QStringLiteral("cannot open the archive"),
                              QStringLiteral("is a folder"));
            return false;
        }
    }
    if (!connect(error)) {
        close();
        return false;
    }
    QString reason;
    const auto fail = [&](const QString &what) {
        *error = describe(what, reason);
        close();
        return false;
    };
    if (!m_postgres) {
        // A new archive's pages: 16 KiB hold a dozen frames rows where 4 KiB held two
        // with a sixth of each page unused, and a batch is a quarter of the writes.
        // (An existing archive keeps its page size.)
        if (!exec(QStringLiteral("PRAGMA page_size=16384"), &reason))
            return fail(QStringLiteral("cannot open the archive"));
        // WAL: readers go on while one process writes, and a commit is one append.
        // NORMAL: a commit survives the program crashing (not the machine losing power
        // in the same instant), without a sync for each.
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            reason = errorText(query.lastError());
            return fail(QStringLiteral("cannot open the archive"));
        }
        if (query.next() && query.value(0).toString() != QLatin1String("wal")
            && access == Access::ReadWrite) {
            reason = QStringLiteral("cannot use write-ahead logging");
            return fail(QStringLiteral("cannot open the archive"));
        }
        query.finish();
        if (!exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &reason))
            return fail(QStringLiteral("cannot open the archive"));
    }
    if (access == Access::ReadWrite) {
        if (!migrate(&reason))
            return fail(QStringLiteral("cannot prepare the archive"));
        if (!prepare(&reason))
            return fail(QStringLiteral("cannot prepare the archive"));
    } else {
        const int version = readVersion(&reason);
        if (version < 0)
            return fail(QStringLiteral("cannot read the archive"));
        if (version < 1 || version > schemaVersion) {
            reason = version < 1 ? QStringLiteral("not an archive (no schema version)")
                                 : QStringLiteral("layout version %1 is newer than this "
                                                  "program's (%2)")
                                       .arg(version)
                                       .arg(schemaVersion);
            return fail(QStringLiteral("cannot read the archive"));
        }
    }
    return true;
}

int Archive::readVersion(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(m_postgres ? QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                              "WHERE table_schema = current_schema() "
                                              "AND table_name = ?")
                             : QStringLiteral("SELECT count(*) FROM sqlite_master "
                                              "WHERE type = 'table' AND name = ?"));
    const auto tableExists = [&](const char *name) -> int {
        query.addBindValue(QLatin1String(name));
        if (!query.exec() || !query.next()) {
            *error = errorText(query.lastError());
            return -1;
        }
        const int found = query.value(0).toInt() > 0;
        query.finish();
        return found;
    };
    const int hasVersion = tableExists("schema_version");
    if (hasVersion <= 0) {
        if (hasVersion == 0) {
            const int hasFrames = tableExists("frames");
            if (hasFrames < 0)
                return -1;
            if (hasFrames > 0) {
                *error = QStringLiteral("a table 'frames' exists, but no schema_version: not an "
                                        "archive of this program");
                return -1;
            }
        }
        return hasVersion;
    }
    QSqlQuery version(QSqlDatabase::database(m_connection, false));
    if (!version.exec(QStringLiteral("SELECT max(version) FROM schema_version"))
        || !version.next()) {
        *error = errorText(version.lastError());
        return -1;
    }
    return version.value(0).toInt();
}

int Archive::storedVersion()
{
    settle();
    QString error;
    return readVersion(&error);
}

bool Archive::migrate(QString *error)
{
    // One writer at a time creates or changes the layout; the others find it done.
    if (!exec(m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const auto rollback = [this] {
        QString ignored;
        exec(QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    if (m_postgres
        && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(migrationLockKey), error))
        return rollback();
    const int version = readVersion(error);
    if (version < 0)
        return rollback();
    if (version > schemaVersion) {
        *error = QStringLiteral("layout version %1 is newer than this program's (%2)")
                     .arg(version)
                     .arg(schemaVersion);
        return rollback();
    }
    if (version == schemaVersion)
        return exec(QStringLiteral("COMMIT"), error) || rollback();
    for (int step = version; step < schemaVersion; ++step) {
        for (const QString &sql : schemaStep(step, m_postgres)) {
            if (!exec(sql, error))
                return rollback();
        }
    }
    const QString record = version == 0
        ? QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(schemaVersion)
        : QStringLiteral("UPDATE schema_version SET version = %1").arg(schemaVersion);
    if (!exec(record, error) || !exec(QStringLiteral("COMMIT"), error))
        return rollback();
    return true;
}

bool Archive::prepare(QString *error)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    m_statements = std::make_unique<Statements>();
    Statements &s = *m_statements;
    const QByteArrayList columns = frameColumns();
    QString names = QStringLiteral("hash");
    QString marks = QStringLiteral("?");
    for (const QByteArray &name : columns) {
        names += QLatin1String(", ") + QLatin1String(name);
        marks += QLatin1String(", ?");
    }
    const QString insertReception
        = QStringLiteral("INSERT INTO receptions (frame_id, station, reception_unix_ms, input, "
                         "position, reader_status) VALUES (?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT DO NOTHING");
    if (!m_postgres) {
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            s.db = *static_cast<sqlite3 *const *>(handle.constData());
        if (!s.db) {
            *error = QStringLiteral("the Qt SQL driver gives no SQLite connection");
            m_statements.reset();
            return false;
        }
        // Looked up first, then inserted (no unique index: see schemaStep(2) and (3)); the new
        // frame's id is sqlite3_last_insert_rowid().
        if (!s.liteInsertFrame.prepare(
                s.db, QStringLiteral("INSERT INTO frames (%1) VALUES (%2)").arg(names, marks))
            || !s.liteNewestFrame.prepare(
                s.db, QStringLiteral("SELECT max(tm_timestamp_unix) FROM frames"))
            || !s.liteFindFrame.prepare(
                s.db,
                QStringLiteral("SELECT id, hash FROM frames WHERE tm_timestamp_unix = ? "
                               "AND substr(hash, 1, 8) = substr(?, 1, 8)"))
            || !s.liteInsertReception.prepare(s.db, insertReception)) {
            *error = QString::fromUtf8(sqlite3_errmsg(s.db));
            m_statements.reset();
            return false;
        }
        return true;
    }
    s.insertFrame = QSqlQuery(db);
    s.findFrame = QSqlQuery(db);
    s.insertReception = QSqlQuery(db);
    for (QSqlQuery *query : {&s.insertFrame, &s.findFrame, &s.insertReception})
        query->setForwardOnly(true);
    const bool ok = s.insertFrame.prepare(pgInsertFrames())
        && s.findFrame.prepare(QStringLiteral("SELECT id, hash FROM frames WHERE hash IN "
                                              "(SELECT decode(h, 'hex') FROM unnest(?::text[]) "
                                              "AS h)"))
        && s.insertReception.prepare(QStringLiteral(
            "INSERT INTO receptions (frame_id, station, reception_unix_ms, input, position, "
            "reader_status) SELECT * FROM unnest(?::bigint[], ?::text[], ?::bigint[], "
            "?::text[], ?::bigint[], ?::text[]) ON CONFLICT DO NOTHING"));
    if (!ok) {
        for (const QSqlQuery *query : {&s.insertFrame, &s.findFrame, &s.insertReception}) {
            if (query->lastError().isValid())
                *error = errorText(query->lastError());
        }
        m_statements.reset();
    }
    return ok;
}

bool Archive::reconnect(QString *error)
{
    m_statements.reset();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    QString reason;
    if (!connect(error))
        return false;
    if (!prepare(&reason)) {
        *error = describe(QStringLiteral("cannot prepare the archive"), reason);
        return false;
    }
    return true;
}

bool Archive::connectionAlive()
{
    if (!isOpen())
        return false;
    QSqlQuery probe(QSqlDatabase::database(m_connection, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

// ---- writing

bool Archive::add(const RawFrame &frame, const QString &input, qint64 position)
{
    m_queue.append(Pending {frame, m_station, input, position});
    if (m_liveCommitMs > 0) {
        if (!m_lost)
            scheduleCommit(m_liveCommitMs);
        return true;
    }
    return m_queue.size() < m_batchFrames || commitInBackground();
}

namespace {

constexpr int numberCount = FrameLayout::temperatureCount
    + FrameLayout::componentCount * FrameLayout::blockCount * FrameLayout::keyCount;

// The SHA-256 of frame texts through OpenSSL, with SHA extensions where the processor
// has them: Qt's own took a fifth of an import's time. One per thread.
class Hasher
{
public:
    Hasher() : m_md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), m_context(EVP_MD_CTX_new()) { }
    ~Hasher()
    {
        EVP_MD_CTX_free(m_context);
        EVP_MD_free(m_md);
    }
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    QByteArray hash(const QByteArray &text)
    {
        QByteArray digest(32, Qt::Uninitialized);
        unsigned int size = 0;
        if (m_md && m_context && EVP_DigestInit_ex(m_context, m_md, nullptr)
            && EVP_DigestUpdate(m_context, text.constData(), size_t(text.size()))
            && EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()),
                                  &size)
            && size == 32)
            return digest;
        return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    }

private:
    EVP_MD *m_md;
    EVP_MD_CTX *m_context;
};

// A short text held in the row itself (UTF-8), or NULL: most values of a row are short,
// and an allocation each cost more than writing them.
struct ShortText
{
    char data[32];
    int size = -1; // -1: NULL

    QByteArrayView view() const { return size < 0 ? QByteArrayView() : QByteArrayView(data, size); }
    // Callsign characters are Latin-1 (six at most: twelve bytes of UTF-8).
    void setLatin1(QByteArrayView text)
    {
        size = 0;
        for (const char c : text) {
            if (uchar(c) < 0x80) {
                data[size++] = c;
            } else {
                data[size++] = char(0xc0 | uchar(c) >> 6);
                data[size++] = char(0x80 | (uchar(c) & 0x3f));
            }
        }
    }
    // The time's ISO 8601 UTC text, NULL when the frame does not hold it.
    void setUtc(const FrameTime &time)
    {
        size = time.present ? formatUtc(qint64(time.seconds) * 1000, data) : -1;
    }
};

QByteArrayView typeLetter(FrameType type)
{
    static const QByteArray letters[]
        = {frameTypeLetter(FrameType::A).toUtf8(), frameTypeLetter(FrameType::B).toUtf8(),
           frameTypeLetter(FrameType::C).toUtf8(), frameTypeLetter(FrameType::Unknown).toUtf8()};
    return letters[int(type)];
}

// The UTF-8 of the texts a queue repeats (its station, its input), made once a run.
class Utf8Cache
{
public:
    const QByteArray &operator()(const QString &text)
    {
        if (text.constData() != m_text.constData() || text.size() != m_text.size()) {
            m_text = text;
            m_utf8 = text.toUtf8();
        }
        return m_utf8;
    }

private:
    QString m_text;
    QByteArray m_utf8;
};

// One reception with its frame's row, every value ready to bind: made from the queue on
// another thread while the rows before it are written.
struct Row
{
    QByteArray hash;
    QByteArray text; // the frame text
    // UTF-8; a null one is written as NULL
    ShortText destination, source, tmUtc, experimentUtc;
    QByteArrayView type;
    QByteArray path, status;
    int destinationSsid = 0, sourceSsid = 0;
    qint64 tmSeconds = 0, experimentSeconds = 0;
    double numbers[numberCount]; // the temperatures, then each component's blocks' keys
    // The reception
    QByteArray station, input, readerStatus;
    qint64 position = 0;
    bool hasReception = false;
    qint64 receptionMs = 0;
};

void makeRow(const RawFrame &frame, const QByteArray &station, const QByteArray &input,
             qint64 position, Hasher &hasher, Row &row)
{
    // The frame as its text alone shows it: what a reader saw belongs to the reception.
    RawFrame plain;
    plain.text = frame.text;
    plain.knownHex = frame.knownHex;
    DecodedFrame d;
    decodeFrame(plain, d);
    row.hash = hasher.hash(frame.text);
    row.text = frame.text;
    row.destination.setLatin1(d.destination.callsignBytes());
    row.destinationSsid = d.destination.ssid;
    row.source.setLatin1(d.source.callsignBytes());
    row.sourceSsid = d.source.ssid;
    row.path = d.path.isEmpty() ? QByteArray() : d.pathText().toUtf8();
    row.type = typeLetter(d.type);
    row.tmSeconds = d.tmTimestamp.seconds;
    row.tmUtc.setUtc(d.tmTimestamp);
    row.experimentSeconds = d.experimentDate.seconds;
    row.experimentUtc.setUtc(d.experimentDate);
    int n = 0;
    for (double t : d.measurements.temperatures)
        row.numbers[n++] = t;
    for (Component component : FrameLayout::components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            for (int k = 0; k < FrameLayout::keyCount; ++k)
                row.numbers[n++] = d.measurements.value(block, component, Key(k));
        }
    }
    row.status = statusText(d.status);
    row.station = station;
    row.input = input;
    row.position = position;
    row.hasReception = frame.hasReception;
    row.receptionMs = frame.receptionMs;
    row.readerStatus = statusText(frame.flags);
}

// The frames row: its hash, its decoded columns, its text; in the table's column order.
template<typename Binder> void bindFrame(Binder &b, const Row &row)
{
    b.start();
    b.bindBlob(row.hash);
    b.bindText(row.destination.view());
    b.bind(row.destinationSsid);
    b.bindText(row.source.view());
    b.bind(row.sourceSsid);
    b.bindTextOrNull(row.path);
    b.bindText(row.type);
    b.bind(row.tmSeconds);
    b.bindTextOrNull(row.tmUtc.view());
    b.bind(row.experimentSeconds);
    b.bindTextOrNull(row.experimentUtc.view());
    for (double value : row.numbers)
        b.bind(value);
    b.bindText(row.status);
    b.bindBlob(row.text);
}

// The receptions row, with the id of its frame; in the table's column order.
template<typename Binder> void bindReception(Binder &b, const Row &row, qint64 frameId)
{
    b.start();
    b.bind(frameId);
    b.bindText(row.station);
    if (row.hasReception)
        b.bind(row.receptionMs);
    else
        b.bindNull();
    b.bindText(row.input);
    b.bind(row.position);
    b.bindText(row.readerStatus);
}

// Rows made ahead of the writing, by a thread of their own for each chunk: enough for
// the thread's start to matter little, few enough for a live commit of a frame or two to
// make its own.
constexpr qsizetype rowsPerChunk = 1024;

// Writes the rows with SQLite's statements; false with `error` on the first failure.
// `newest`: the latest TM timestamp of the frames kept; a frame later than that is new
// without looking.
bool writeLiteRows(sqlite3 *db, SqliteStatement &find, SqliteStatement &insert,
                   SqliteStatement &reception, const std::vector<Row> &rows, qint64 *newest,
                   qint64 *newFrame, qint64 *newReception, QString *error)
{
    const auto failed = [db, error](SqliteStatement &statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        statement.reset();
        return false;
    };
    for (const Row &row : rows) {
        qint64 frameId = 0;
        bool known = false;
        if (row.tmSeconds <= *newest) {
            find.start();
            find.bind(row.tmSeconds);
            find.bindBlob(row.hash);
            for (;;) {
                const int found = find.step();
                if (found == SQLITE_DONE)
                    break;
                if (found != SQLITE_ROW)
                    return failed(find);
                if (find.blob(1) == row.hash) {
                    frameId = find.column(0);
                    known = true;
                    break;
                }
            }
            find.reset();
        }
        if (!known) {
            bindFrame(insert, row);
            if (insert.step() != SQLITE_DONE)
                return failed(insert);
            insert.reset();
            frameId = sqlite3_last_insert_rowid(db);
            *newest = std::max(*newest, row.tmSeconds);
            ++*newFrame;
        }
        bindReception(reception, row, frameId);
        if (reception.step() != SQLITE_DONE)
            return failed(reception);
        reception.reset();
        if (sqlite3_changes(db) > 0)
            ++*newReception;
    }
    return true;
}

} // namespace

bool Archive::writeQueue(const QList<Pending> &queue, qint64 *newFrame, qint64 *newReception,
                         QString *error)
{
    const auto makeChunk = [&queue](qsizetype first) {
        const qsizetype end = std::min(first + rowsPerChunk, queue.size());
        std::vector<Row> rows(size_t(end - first));
        Hasher hasher;
        Utf8Cache station, input;
        for (qsizetype i = first; i < end; ++i) {
            const Pending &p = queue.at(i);
            makeRow(p.frame, station(p.station), input(p.input), p.position, hasher,
                    rows[size_t(i - first)]);
        }
        return rows;
    };
    Statements &s = *m_statements;
    // Frames mostly come in the order of their own clock: most are later than any kept.
    qint64 newest = std::numeric_limits<qint64>::min();
    SqliteStatement &latest = s.liteNewestFrame;
    latest.start();
    if (latest.step() != SQLITE_ROW) {
        *error = QString::fromUtf8(sqlite3_errmsg(s.db));
        latest.reset();
        return false;
    }
    if (!latest.isNull(0))
        newest = latest.column(0);
    latest.reset();
    const auto write = [&](const std::vector<Row> &rows) {
        return writeLiteRows(s.db, s.liteFindFrame, s.liteInsertFrame, s.liteInsertReception, rows,
                             &newest, newFrame, newReception, error);
    };
    if (queue.size() <= rowsPerChunk)
        return write(makeChunk(0));
    // Each chunk is made on another thread while the one before it is written, and freed
    // there after it was written. The queue is only read until the commit ends.
    std::vector<Row> written;
    std::future<std::vector<Row>> next = std::async(std::launch::async, makeChunk, 0);
    for (qsizetype first = 0; first < queue.size(); first += rowsPerChunk) {
        std::vector<Row> rows = next.get();
        if (first + rowsPerChunk < queue.size()) {
            next = std::async(std::launch::async,
                              [&makeChunk, first, done = std::move(written)]() mutable {
                                  done = {};
                                  return makeChunk(first + rowsPerChunk);
                              });
        }
        if (!write(rows)) {
            if (next.valid())
                next.wait();
            return false;
        }
        written = std::move(rows);
    }
    return true;
}

bool Archive::writePostgres(qint64 *newFrame, qint64 *newReception)
{
    Statements &s = *m_statements;
    const auto run = [this](QSqlQuery &query) {
        if (query.exec())
            return true;
        m_error = errorText(query.lastError());
        return false;
    };
    // The batch's distinct frames, in hash order: writers that share frames take their
    // rows' locks in the same order.
    struct Frame
    {
        const Row *row;
        qint64 id = -1; // -1 until known
    };
    std::vector<Row> rows(size_t(m_queue.size()));
    std::map<QByteArray, Frame> frames;
    Hasher hasher;
    Utf8Cache station, input;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const Pending &p = m_queue.at(i);
        Row &row = rows[size_t(i)];
        makeRow(p.frame, station(p.station), input(p.input), p.position, hasher, row);
        frames.emplace(row.hash, Frame {&row});
    }

    ArrayBinder binder;
    for (auto chunk = frames.begin(); chunk != frames.end();) {
        auto end = chunk;
        for (qsizetype n = 0; end != frames.end() && n < pgRowsPerRun; ++end, ++n)
            bindFrame(binder, *end->second.row);
        binder.bindTo(s.insertFrame);
        if (!run(s.insertFrame))
            return false;
        while (s.insertFrame.next()) {
            frames[s.insertFrame.value(1).toByteArray()].id = s.insertFrame.value(0).toLongLong();
            ++*newFrame;
        }
        s.insertFrame.finish();
        // Frames already kept: their ids.
        bool known = false;
        for (auto it = chunk; it != end; ++it) {
            if (it->second.id < 0) {
                binder.start();
                binder.bindBlob(it->first);
                known = true;
            }
        }
        if (known) {
            binder.bindTo(s.findFrame);
            if (!run(s.findFrame))
                return false;
            while (s.findFrame.next())
                frames[s.findFrame.value(1).toByteArray()].id = s.findFrame.value(0).toLongLong();
            s.findFrame.finish();
        }
        for (auto it = chunk; it != end; ++it) {
            if (it->second.id < 0) {
                m_error = QStringLiteral("a frame vanished while written");
                return false;
            }
        }
        chunk = end;
    }

    for (size_t first = 0; first < rows.size(); first += size_t(pgRowsPerRun)) {
        const size_t last = std::min(first + size_t(pgRowsPerRun), rows.size());
        for (size_t i = first; i < last; ++i) {
            const Row &row = rows[i];
            bindReception(binder, row, frames[row.hash].id);
        }
        binder.bindTo(s.insertReception);
        if (!run(s.insertReception))
            return false;
        *newReception += qMax(0, s.insertReception.numRowsAffected());
        s.insertReception.finish();
    }
    return true;
}

bool Archive::settle()
{
    if (!m_writing.valid())
        return true;
    const bool ok = m_writing.get();
    if (ok) {
        m_newFrames += m_writingFrames;
        m_newReceptions += m_writingReceptions;
        m_writingQueue.clear();
        return true;
    }
    // Kept, in order, ahead of what came since.
    m_queue = m_writingQueue + m_queue;
    m_writingQueue.clear();
    m_error = writeFailure(m_writingError);
    return false;
}

QString Archive::writeFailure(QString error) const
{
    // SQLite names a failed write (a full disk among others) only "disk I/O error".
    if (error == QLatin1String("disk I/O error"))
        error += QLatin1String(" (disk full or failing?)");
    return describe(QStringLiteral("cannot write to the archive"), error);
}

void Archive::startCopying()
{
    if (m_checkpointer || m_postgres || m_liveCommitMs > 0 || !m_statements)
        return;
    Target target;
    QString error;
    // A batch import's page cache holds a whole batch's pages (up to 64 MiB, taken only as
    // pages are read). Readers and live writers keep SQLite's 2 MiB: a read of a day goes
    // through more pages than that once, and a larger cache only cost a fresh buffer (and
    // its page faults) for each; a live commit touches a few pages.
    exec(QStringLiteral("PRAGMA cache_size=-65536"), &error);
    parseTarget(m_target, &target, &error);
    m_checkpointer = std::make_unique<Checkpointer>(target.file);
    if (!m_checkpointer->isRunning()
        || !exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"), &error))
        m_checkpointer.reset();
}

// One transaction of the SQLite writer through SQLite's API alone: it may run on another
// thread than the one Qt SQL's connection belongs to.
bool Archive::writeLite(const QList<Pending> &queue, qint64 *newFrame, qint64 *newReception,
                        QString *error)
{
    sqlite3 *db = m_statements->db;
    if (m_checkpointer && ++m_commitsUncopied >= commitsPerCopyWait) {
        m_checkpointer->waitCopied();
        m_commitsUncopied = 0;
    }
    const auto run = [db, error](const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    };
    if (!run("BEGIN IMMEDIATE"))
        return false;
    if (writeQueue(queue, newFrame, newReception, error) && run("COMMIT")) {
        if (m_checkpointer)
            m_checkpointer->committed();
        return true;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool Archive::commitInBackground()
{
    if (!settle())
        return false;
    if (m_postgres || m_liveCommitMs > 0 || !m_statements || m_broken)
        return commit();
    startCopying();
    m_writingQueue = std::move(m_queue);
    m_queue.clear();
    m_writingFrames = m_writingReceptions = 0;
    m_writing = std::async(std::launch::async, [this] {
        return writeLite(m_writingQueue, &m_writingFrames, &m_writingReceptions, &m_writingError);
    });
    return true;
}

bool Archive::commit()
{
    m_transient = false;
    if (!settle())
        return false;
    if (m_queue.isEmpty())
        return true;
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("the archive is not open");
        return false;
    }
    QString error;
    startCopying();
    for (int attempt = 1;; ++attempt) {
        if (m_broken || !m_statements) {
            if (!reconnect(&error)) {
                m_error = error;
                m_transient = m_postgres;
                return false;
            }
            m_broken = false;
        }
        qint64 frames = 0, receptions = 0;
        if (!m_postgres) {
            if (!writeLite(m_queue, &frames, &receptions, &error)) {
                m_error = writeFailure(error);
                return false;
            }
            m_queue.clear();
            m_newFrames += frames;
            m_newReceptions += receptions;
            m_error.clear();
            return true;
        }
        bool ok = exec(QStringLiteral("BEGIN"), &error);
        if (ok && !writePostgres(&frames, &receptions)) {
            error = m_error;
            ok = false;
        }
        if (ok && exec(QStringLiteral("COMMIT"), &error)) {
            m_queue.clear();
            m_newFrames += frames;
            m_newReceptions += receptions;
            m_error.clear();
            return true;
        }
        QString ignored;
        exec(QStringLiteral("ROLLBACK"), &ignored);
        if (m_postgres && attempt < commitAttempts) {
            // A deadlock or serialisation failure between writers: the transaction is
            // simply tried again. A dropped connection: reopened first.
            if (!connectionAlive()) {
                m_broken = true;
                continue;
            }
            const QString state
                = QSqlDatabase::database(m_connection, false).lastError().nativeErrorCode();
            if (error.contains(QLatin1String("deadlock")) || state == QLatin1String("40P01")
                || state == QLatin1String("40001"))
                continue;
        }
        m_transient = !connectionAlive();
        if (m_transient)
            m_broken = true;
        m_error = writeFailure(error);
        return false;
    }
}

void Archive::setLive(int commitMs, Reporter report)
{
    m_liveCommitMs = commitMs;
    m_report = std::move(report);
}

void Archive::scheduleCommit(int ms)
{
    if (!m_timer) {
        m_timer = std::make_unique<Timer>();
        m_timer->timer.setSingleShot(true);
        QObject::connect(&m_timer->timer, &QTimer::timeout, [this] { liveCommit(); });
    }
    if (!m_timer->timer.isActive())
        m_timer->timer.start(ms);
}

void Archive::liveCommit()
{
    const qsizetype queued = m_queue.size();
    if (commit()) {
        if (m_lost) {
            m_lost = false;
            if (m_report)
                m_report(
                    describe(QStringLiteral("connection back, %1 kept frames written").arg(queued),
                             QString()),
                    false);
        }
        return;
    }
    if (m_transient) {
        if (!m_lost && m_report)
            m_report(m_error + QLatin1String(" (frames kept, trying again every second)"), false);
        m_lost = true;
        scheduleCommit(retryMs);
        return;
    }
    if (m_report)
        m_report(m_error, true);
}

// ---- reading

QString Archive::whereClause(const ArchiveQuery &query, bool filters, QList<QVariant> *values) const
{
    QStringList terms;
    if (query.sinceMs) {
        terms << QStringLiteral("r.reception_unix_ms >= ?");
        *values << *query.sinceMs;
    }
    if (query.untilMs) {
        terms << QStringLiteral("r.reception_unix_ms <= ?");
        *values << *query.untilMs;
    }
    if (!query.station.isEmpty()) {
        terms << QStringLiteral("r.station = ?");
        *values << query.station;
    }
    if (filters && !query.callsign.isEmpty()) {
        terms << QStringLiteral("(f.source_callsign = ? OR f.destination_callsign = ?)");
        *values << query.callsign << query.callsign;
    }
    if (filters && !query.status.isEmpty()) {
        if (query.status == QLatin1String("ok")) {
            terms << QStringLiteral("f.status = '' AND r.reader_status = ''");
        } else {
            terms << QStringLiteral("(';' || f.status || ';' || r.reader_status || ';') LIKE ?");
            *values << QString(QLatin1String("%;") + query.status + QLatin1String(";%"));
        }
    }
    return terms.isEmpty() ? QString()
                           : QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

namespace {

constexpr char readColumns[] = "SELECT r.id, r.station, r.input, r.position, r.reception_unix_ms, "
                               "r.reader_status, f.frame_hex FROM receptions r "
                               "JOIN frames f ON f.id = r.frame_id";
constexpr char readOrder[] = " ORDER BY r.reception_unix_ms ASC NULLS FIRST, r.id";

void fillFrame(const QSqlQuery &query, ArchivedFrame *frame)
{
    frame->receptionId = query.value(0).toLongLong();
    frame->station = query.value(1).toString();
    frame->input = query.value(2).toString();
    frame->position = query.value(3).toLongLong();
    const QVariant ms = query.value(4);
    frame->raw.hasReception = !ms.isNull();
    frame->raw.receptionMs = ms.isNull() ? 0 : ms.toLongLong();
    frame->raw.flags = flagsOf(query.value(5).toString());
    frame->raw.text = query.value(6).toByteArray();
    frame->raw.knownHex = false;
}

} // namespace

bool Archive::read(const ArchiveQuery &request,
                   const std::function<bool(const ArchivedFrame &)> &each, QString *error)
{
    settle();
    QList<QVariant> values;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const QString sql = QLatin1String(readColumns) + whereClause(request, false, &values)
        + QLatin1String(readOrder);
    if (!runRead(query, sql, values, error))
        return false;
    ArchivedFrame frame;
    while (query.next()) {
        fillFrame(query, &frame);
        if (!each(frame))
            break;
    }
    if (query.lastError().isValid()) {
        *error = describe(QStringLiteral("cannot read the archive"), errorText(query.lastError()));
        return false;
    }
    return true;
}

qint64 Archive::count(const ArchiveQuery &request, QString *error)
{
    settle();
    return countRows(QStringLiteral("receptions r JOIN frames f ON f.id = r.frame_id"), request,
                     true, error);
}

qint64 Archive::countRows(const QString &from, const ArchiveQuery &request, bool withFrames,
                          QString *error)
{
    QList<QVariant> values;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    const QString sql
        = QLatin1String("SELECT count(*) FROM ") + from + whereClause(request, withFrames, &values);
    if (!runRead(query, sql, values, error))
        return -1;
    if (!query.next()) {
        *error = describe(QStringLiteral("cannot read the archive"), errorText(query.lastError()));
        return -1;
    }
    return query.value(0).toLongLong();
}

bool Archive::runRead(QSqlQuery &query, const QString &sql, const QList<QVariant> &values,
                      QString *error) const
{
    bool ok = query.prepare(sql);
    for (qsizetype i = 0; ok && i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    ok = ok && query.exec();
    if (!ok)
        *error = describe(QStringLiteral("cannot read the archive"), errorText(query.lastError()));
    return ok;
}

QList<ArchivedFrame> Archive::page(const ArchiveQuery &request, qint64 offset, int limit,
                                   QString *error)
{
    settle();
    QList<ArchivedFrame> rows;
    QList<QVariant> values;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const QString sql = QLatin1String(readColumns) + whereClause(request, true, &values)
        + QLatin1String(readOrder) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
    if (!runRead(query, sql, values, error))
        return rows;
    while (query.next()) {
        rows.append(ArchivedFrame());
        fillFrame(query, &rows.last());
    }
    return rows;
}

QList<ArchivedFrame> Archive::newestPage(const ArchiveQuery &request,
                                         const std::optional<ArchiveKey> &after, int limit,
                                         QString *error)
{
    settle();
    QList<ArchivedFrame> rows;
    // Two ranges of the receptions_time index, walked backwards: the timed receptions,
    // then (only without time bounds) the untimed ones.
    const auto run = [&](bool timed) {
        QList<QVariant> values;
        QString where = whereClause(request, true, &values);
        where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
        if (timed) {
            where += QLatin1String("r.reception_unix_ms IS NOT NULL");
            if (after && after->timed) {
                where += QLatin1String(" AND (r.reception_unix_ms, r.id) < (?, ?)");
                values << after->receptionMs << after->receptionId;
            }
        } else {
            where += QLatin1String("r.reception_unix_ms IS NULL");
            if (after && !after->timed) {
                where += QLatin1String(" AND r.id < ?");
                values << after->receptionId;
            }
        }
        const QString order = timed
            ? (m_postgres
                   ? QLatin1String(" ORDER BY r.reception_unix_ms DESC NULLS LAST, r.id DESC")
                   : QLatin1String(" ORDER BY r.reception_unix_ms DESC, r.id DESC"))
            : QLatin1String(" ORDER BY r.id DESC");
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.setForwardOnly(true);
        const QString sql = QLatin1String(readColumns) + where + order
            + QStringLiteral(" LIMIT %1").arg(limit - rows.size());
        if (!runRead(query, sql, values, error))
            return false;
        while (query.next()) {
            rows.append(ArchivedFrame());
            fillFrame(query, &rows.last());
        }
        return true;
    };
    if (limit <= 0)
        return rows;
    if ((!after || after->timed) && !run(true))
        return rows;
    if (rows.size() < limit && !request.sinceMs && !request.untilMs)
        run(false);
    return rows;
}

qint64 Archive::quickCount(const ArchiveQuery &request, QString *error)
{
    settle();
    if (!request.callsign.isEmpty() || !request.status.isEmpty())
        return count(request, error);
    return countRows(QStringLiteral("receptions r"), request, false, error);
}

QList<ArchivePoint> Archive::series(const ArchiveQuery &request, const QByteArray &column,
                                    QString *error)
{
    settle();
    QList<ArchivePoint> points;
    if (!seriesColumns().contains(column)) {
        *error = QStringLiteral("%1: not a measurement column").arg(QLatin1String(column));
        return points;
    }
    QList<QVariant> values;
    QString where = whereClause(request, true, &values);
    where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
    where += QLatin1String("r.reception_unix_ms IS NOT NULL");
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const QString sql = QLatin1String("SELECT r.reception_unix_ms, f.") + QLatin1String(column)
        + QLatin1String(" FROM receptions r JOIN frames f ON f.id = r.frame_id") + where
        + QLatin1String(" ORDER BY r.reception_unix_ms, r.id");
    if (!runRead(query, sql, values, error))
        return points;
    while (query.next())
        points.append({query.value(0).toLongLong(), nullableNumber(query.value(1))});
    return points;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A prepared SQLite statement bound through SQLite's own API.
#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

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

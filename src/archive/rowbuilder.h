// SPDX-License-Identifier: GPL-3.0-or-later
// One reception made ready to write: its frame's hash, its decoded columns and its reception's
// values (a Row), made from the frame its receiver decoded; and the binding of a Row to a
// statement's placeholders in the tables' column order, for any binder (SQLite's,
// PostgreSQL's). The frames table's columns are the field catalogue's: a column plan made
// from it once says where each column's value is kept in a Row and how it is bound.
#pragma once

#include "decodedframe.h"
#include "fieldcatalogue.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct MissionRecord;
typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// The SHA-256 of frame texts through OpenSSL, with SHA extensions where the processor
// has them: Qt's own took a fifth of an import's time. Used on one thread at a time; its
// OpenSSL objects are its own and freed with it.
class Hasher
{
public:
    Hasher();

    // Frees what OpenSSL keeps for the calling thread. A thread that hashed calls it before it
    // ends: Qt's threads are detached, and a process that exits right after joining one may
    // otherwise end before OpenSSL's own clean-up has run on that thread.
    static void releaseThread();

    QByteArray hash(const QByteArray &text) { return hash(QByteArrayView(), text); }
    // The hash a frame is known by: of its text in lower case when the text is hexadecimal
    // digits only (two texts of one frame differ in letter case alone), else of the text.
    QByteArray frameHash(const QByteArray &text);
    // The hash of `first` followed by `second`.
    QByteArray hash(QByteArrayView first, QByteArrayView second);

private:
    struct FreeMd
    {
        void operator()(EVP_MD *md) const;
    };
    struct FreeContext
    {
        void operator()(EVP_MD_CTX *context) const;
    };
    std::unique_ptr<EVP_MD, FreeMd> m_md;
    std::unique_ptr<EVP_MD_CTX, FreeContext> m_context;
};

// A text value of a row in UTF-8, or NULL. Most are short and held in the row itself: an
// allocation each cost more than writing them.
class RowText
{
public:
    QByteArrayView view() const
    {
        if (m_size < 0)
            return QByteArrayView();
        return m_inline ? QByteArrayView(m_data, m_size) : QByteArrayView(m_long);
    }
    void setNull() { m_size = -1; }
    // Frame text characters are Latin-1.
    void setLatin1(QByteArrayView text);
    // The ISO 8601 UTC text of a UNIX time in milliseconds.
    void setUtc(qint64 ms);

private:
    char m_data[32];
    int m_size = -1; // -1: NULL
    bool m_inline = true; // in m_data, else in m_long
    QByteArray m_long;
};

// How the frames table's columns are bound: for each, where a Row keeps its value.
struct ArchiveColumn
{
    enum class Slot : quint8 { Integer, Real, Text, Blob };
    const Field *field = nullptr;
    Slot slot = Slot::Text;
    int index = 0; // into the Row's array of that slot
};
// The frames table's columns after `hash`, in table order: the field catalogue's fields
// but those of the reception.
const QList<ArchiveColumn> &archiveColumnPlan();

// One reception with its frame's row, every value ready to bind.
struct Row
{
    static constexpr int maxIntegers = 8;
    static constexpr int maxTexts = 8;
    static constexpr int maxReals = FrameLayout::temperatureCount
        + FrameLayout::componentCount * FrameLayout::blockCount * FrameLayout::keyCount;

    QByteArray hash;
    QByteArray text; // the frame text, written as it was read (kept by the reception where
                     // it differs from the frame's first one)
    qint64 tmSeconds = 0; // the frame's TM timestamp: how SQLite finds a frame again
    // The decoded columns' values, at the places the column plan gives.
    qint64 integers[maxIntegers] = {};
    double reals[maxReals] = {};
    RowText texts[maxTexts];
    // The reception (UTF-8)
    QByteArray station, input, readerStatus, capture;
    qint64 position = 0;
    bool hasReception = false;
    qint64 receptionMs = 0;
    // A frame decoded by a mission: the missions row of its file, its values as JSON and
    // where its parse failed (see ArchiveMissions); 0 for the board's frames.
    qint64 missionId = 0;
    QByteArray missionValues, missionError;
};

// Makes the rows of one queue's receptions, on the thread that queues them, whatever the
// mission: the board's columns, and a mission frame's values from its record.
class RowBuilder
{
public:
    // `frame` as its receiver decoded it; `position` counts the frames of `input` from 1;
    // `mission`, the record of a mission frame's parse, null for the board's frames (the
    // row's missionId is the archive's to give). A reception without a reception time is
    // known by a fingerprint of what its input held up to it (see Archive::add()).
    void make(const DecodedFrame &frame, const QString &station, const QString &input,
              qint64 position, const MissionRecord *mission, Row &row);

private:
    QByteArray captureKey(const DecodedFrame &frame, const QString &input, qint64 position);

    Hasher m_hasher;
    QString m_station, m_input; // the last ones, with their UTF-8
    QByteArray m_stationUtf8, m_inputUtf8;
    // The fingerprint of the current input's untimed frames so far
    QString m_chainInput;
    qint64 m_chainPosition = 0;
    QByteArray m_chain;
    QByteArray m_joined; // a list's items joined, kept for its room
};

// The frames row: its hash, its decoded columns, its text; in the table's column order.
template<typename Binder> void bindFrame(Binder &b, const Row &row)
{
    b.start();
    b.bindBlob(row.hash);
    for (const ArchiveColumn &column : archiveColumnPlan()) {
        switch (column.slot) {
        case ArchiveColumn::Slot::Integer:
            b.bind(row.integers[column.index]);
            break;
        case ArchiveColumn::Slot::Real:
            b.bind(row.reals[column.index]);
            break;
        case ArchiveColumn::Slot::Text:
            b.bindTextOrNull(row.texts[column.index].view());
            break;
        case ArchiveColumn::Slot::Blob:
            b.bindBlob(row.text);
            break;
        }
    }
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
    if (row.hasReception)
        b.bindNull();
    else
        b.bindText(row.capture);
}

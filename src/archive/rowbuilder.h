// SPDX-License-Identifier: GPL-3.0-or-later
// One reception made ready to write: its frame's hash, its decoded columns and its reception's
// values (a Row), from the queued reception; and the binding of a Row to a statement's
// placeholders in the tables' column order, for any binder (SQLite's, PostgreSQL's).
#pragma once

#include "decodedframe.h"
#include "framelayout.h"
#include "outputbuffer.h"

#include <QByteArray>
#include <QString>

typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// One reception queued for the archive.
struct ArchiveReception
{
    RawFrame frame;
    QString station;
    QString input;
    qint64 position;
    // Without a reception time: what the reception is known by (see Archive::add()).
    QByteArray capture;
};

// The SHA-256 of frame texts through OpenSSL, with SHA extensions where the processor
// has them: Qt's own took a fifth of an import's time. One per thread.
class Hasher
{
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    // Frees what OpenSSL keeps for the calling thread. A thread that hashed calls it before it
    // ends: Qt's threads are detached, and a process that exits right after joining one may
    // otherwise end before OpenSSL's own clean-up has run on that thread.
    static void releaseThread();

    QByteArray hash(const QByteArray &text) { return hash(QByteArrayView(), text); }
    // The hash of `first` followed by `second`.
    QByteArray hash(QByteArrayView first, QByteArrayView second);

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

constexpr int rowNumberCount = FrameLayout::temperatureCount
    + FrameLayout::componentCount * FrameLayout::blockCount * FrameLayout::keyCount;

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
    double numbers[rowNumberCount]; // the temperatures, then each component's blocks' keys
    // The reception
    QByteArray station, input, readerStatus, capture;
    qint64 position = 0;
    bool hasReception = false;
    qint64 receptionMs = 0;
};

// Fills `row` from one reception; the frame is decoded from its text alone (what a reader
// saw belongs to the reception).
void makeRow(const RawFrame &frame, const QByteArray &station, const QByteArray &input,
             qint64 position, Hasher &hasher, Row &row);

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
    if (row.hasReception)
        b.bindNull();
    else
        b.bindText(row.capture);
}

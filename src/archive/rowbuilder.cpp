// SPDX-License-Identifier: GPL-3.0-or-later
#include "rowbuilder.h"

#include "missionrecord.h"
#include "outputbuffer.h"

#include <QCryptographicHash>

#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>

void Hasher::FreeMd::operator()(EVP_MD *md) const
{
    EVP_MD_free(md);
}

void Hasher::FreeContext::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

Hasher::Hasher() : m_md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), m_context(EVP_MD_CTX_new()) { }

void Hasher::releaseThread()
{
    OPENSSL_thread_stop();
}

QByteArray Hasher::hash(QByteArrayView first, QByteArrayView second)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (m_md && m_context && EVP_DigestInit_ex(m_context.get(), m_md.get(), nullptr)
        && EVP_DigestUpdate(m_context.get(), first.data(), size_t(first.size()))
        && EVP_DigestUpdate(m_context.get(), second.data(), size_t(second.size()))
        && EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(digest.data()),
                              &size)
        && size == 32)
        return digest;
    QCryptographicHash fallback(QCryptographicHash::Sha256);
    fallback.addData(first);
    fallback.addData(second);
    return fallback.result();
}

QByteArray Hasher::frameHash(const QByteArray &text)
{
    // Without an upper-case A to F the text in lower case is the text itself (hexadecimal
    // or not): one pass the compiler can vectorise decides for nearly every frame.
    // (A byte accumulated, not a bool: GCC vectorises only that one.)
    uchar upper = 0;
    for (const char c : text)
        upper |= uchar(uchar(c) - 'A') < 6;
    if (!upper)
        return hash(text);
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return hash(text);
    }
    return hash(text.toLower());
}

void RowText::setLatin1(QByteArrayView text)
{
    // At most two bytes of UTF-8 a character.
    m_inline = text.size() * 2 <= qsizetype(sizeof m_data);
    if (!m_inline)
        m_long.resize(text.size() * 2);
    char *out = m_inline ? m_data : m_long.data();
    int size = 0;
    for (const char c : text) {
        if (uchar(c) < 0x80) {
            out[size++] = c;
        } else {
            out[size++] = char(0xc0 | uchar(c) >> 6);
            out[size++] = char(0x80 | (uchar(c) & 0x3f));
        }
    }
    if (!m_inline)
        m_long.truncate(size);
    m_size = size;
}

void RowText::setUtc(qint64 ms)
{
    m_inline = true;
    m_size = formatUtc(ms, m_data);
}

namespace {

// A field's value into its slot of a Row. An integer column takes the integers (its
// field's kind), a text column the rest.
class RowSink final : public FieldSink
{
public:
    RowSink(Row &row, QByteArray &joined) : m_row(row), m_joined(joined) { }

    const ArchiveColumn *column = nullptr; // the column being read

    void null() override
    {
        if (!toInteger(0))
            slot().setNull();
    }
    void integer(qint64 value) override
    {
        if (!toInteger(value))
            slot().setLatin1({});
    }
    void real(double) override
    {
        if (!toInteger(0))
            slot().setLatin1({});
    }
    void text(QByteArrayView latin1) override
    {
        if (!toInteger(0))
            slot().setLatin1(latin1);
    }
    void time(qint64 ms) override
    {
        if (!toInteger(ms))
            slot().setUtc(ms);
    }
    void list(const QByteArrayView *items, qsizetype count) override
    {
        if (toInteger(0))
            return;
        if (count == 0 && column->field->emptyIsNull) {
            slot().setNull();
            return;
        }
        m_joined.resize(0);
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                m_joined.append(column->field->separator);
            m_joined.append(items[i]);
        }
        slot().setLatin1(m_joined);
    }
    void bytes(QByteArrayView latin1, bool) override
    {
        if (!toInteger(0))
            slot().setLatin1(latin1);
    }

private:
    RowText &slot() { return m_row.texts[column->index]; }
    bool toInteger(qint64 value)
    {
        if (column->slot != ArchiveColumn::Slot::Integer)
            return false;
        m_row.integers[column->index] = value;
        return true;
    }

    Row &m_row;
    QByteArray &m_joined;
};

} // namespace

const QList<ArchiveColumn> &archiveColumnPlan()
{
    static const QList<ArchiveColumn> plan = [] {
        QList<ArchiveColumn> columns;
        int integers = 0, reals = 0, texts = 0;
        for (const Field &field : fieldCatalogue()) {
            if (field.group == FieldGroup::Reception)
                continue;
            ArchiveColumn column;
            column.field = &field;
            switch (field.kind) {
            case FieldKind::Integer:
                column.slot = ArchiveColumn::Slot::Integer;
                column.index = integers++;
                break;
            case FieldKind::Real:
                column.slot = ArchiveColumn::Slot::Real;
                column.index = reals++;
                break;
            case FieldKind::Text:
                column.slot = ArchiveColumn::Slot::Text;
                column.index = texts++;
                break;
            case FieldKind::Bytes:
                column.slot = ArchiveColumn::Slot::Blob;
                break;
            }
            columns << column;
        }
        // A Row's arrays are sized for today's catalogue: a field added without room for it
        // stops every program at its first frame rather than writing past them.
        if (integers > Row::maxIntegers || reals > Row::maxReals || texts > Row::maxTexts)
            qFatal("The archive's Row has no room for every field of the catalogue");
        return columns;
    }();
    return plan;
}

void RowBuilder::make(const DecodedFrame &decoded, const QString &station, const QString &input,
                      qint64 position, const MissionRecord *mission, Row &row)
{
    // The frames row holds what the frame text alone shows: what a reader saw belongs to
    // the reception.
    const quint32 own = decoded.status & ~readerStatusFlags;
    std::optional<DecodedFrame> plain;
    if (own != decoded.status) {
        plain = decoded;
        plain->status = own;
    }
    const DecodedFrame &frame = plain ? *plain : decoded;

    row.hash = m_hasher.frameHash(frame.frameText);
    row.text = frame.frameText;
    row.tmSeconds = frame.tmTimestamp.seconds;
    RowSink sink(row, m_joined);
    for (const ArchiveColumn &column : archiveColumnPlan()) {
        const Field &field = *column.field;
        switch (column.slot) {
        case ArchiveColumn::Slot::Real:
            row.reals[column.index] = field.measurement(frame.measurements);
            continue;
        case ArchiveColumn::Slot::Blob:
            continue;
        case ArchiveColumn::Slot::Integer:
        case ArchiveColumn::Slot::Text:
            break;
        }
        sink.column = &column;
        field.read(field, frame, sink);
    }

    if (station.constData() != m_station.constData() || station.size() != m_station.size()) {
        m_station = station;
        m_stationUtf8 = station.toUtf8();
    }
    if (input.constData() != m_input.constData() || input.size() != m_input.size()) {
        m_input = input;
        m_inputUtf8 = input.toUtf8();
    }
    row.station = m_stationUtf8;
    row.input = m_inputUtf8;
    row.position = position;
    row.hasReception = decoded.hasReception;
    row.receptionMs = decoded.receptionMs;
    row.readerStatus = statusText(decoded.status & readerStatusFlags);
    row.capture = captureKey(decoded, input, position);
    row.missionId = 0;
    if (mission) {
        row.missionValues = mission->values;
        row.missionError = mission->error;
    } else {
        row.missionValues.clear();
        row.missionError.clear();
    }
}

QByteArray RowBuilder::captureKey(const DecodedFrame &frame, const QString &input, qint64 position)
{
    if (frame.hasReception)
        return QByteArray();
    if (input != m_chainInput || position <= m_chainPosition) {
        m_chainInput = input;
        m_chain.clear();
    }
    m_chainPosition = position;
    m_chain = m_hasher.hash(m_chain, frame.frameText);
    // 128 bits of it: a collision needs some 2^64 captures.
    return QByteArrayLiteral("sha256:") + m_chain.left(16).toHex();
}

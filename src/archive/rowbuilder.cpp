// SPDX-License-Identifier: GPL-3.0-or-later
#include "rowbuilder.h"

#include "codecs.h"
#include "framewriters.h"
#include "outputbuffer.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>

using FrameLayout::Component;
using FrameLayout::Key;

Hasher::Hasher() : m_md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), m_context(EVP_MD_CTX_new()) { }

Hasher::~Hasher()
{
    EVP_MD_CTX_free(m_context);
    EVP_MD_free(m_md);
}

void Hasher::releaseThread()
{
    OPENSSL_thread_stop();
}

QByteArray Hasher::hash(QByteArrayView first, QByteArrayView second)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (m_md && m_context && EVP_DigestInit_ex(m_context, m_md, nullptr)
        && EVP_DigestUpdate(m_context, first.data(), size_t(first.size()))
        && EVP_DigestUpdate(m_context, second.data(), size_t(second.size()))
        && EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()), &size)
        && size == 32)
        return digest;
    QCryptographicHash fallback(QCryptographicHash::Sha256);
    fallback.addData(first);
    fallback.addData(second);
    return fallback.result();
}

namespace {

QByteArrayView typeLetter(FrameType type)
{
    static const QByteArray letters[]
        = {frameTypeLetter(FrameType::A).toUtf8(), frameTypeLetter(FrameType::B).toUtf8(),
           frameTypeLetter(FrameType::C).toUtf8(), frameTypeLetter(FrameType::Unknown).toUtf8()};
    return letters[int(type)];
}

} // namespace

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

// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs as the line readers take them.
#include "textdecoder.h"

#include "textinput.h"

#include <cstring>

using TextInput::isSpace;

QByteArrayView TextDecoder::decode(QByteArrayView chunk)
{
    if (m_encoding != Encoding::Undecided)
        return convert(chunk, false);
    m_start.append(chunk);
    if (m_start.size() < 8)
        return {};
    return finish();
}

QByteArrayView TextDecoder::finish()
{
    if (m_encoding == Encoding::Undecided) {
        const QByteArrayView s = m_start;
        qsizetype skip = 0;
        m_encoding = Encoding::Utf8;
        if (s.startsWith("\xef\xbb\xbf")) {
            skip = 3;
        } else if (s.startsWith("\xff\xfe")) {
            m_encoding = Encoding::Utf16Le;
        } else if (s.startsWith("\xfe\xff")) {
            m_encoding = Encoding::Utf16Be;
        } else if (s.size() >= 4) {
            bool le = true;
            bool be = true;
            for (qsizetype i = 0; i + 1 < qMin<qsizetype>(s.size(), 8); i += 2) {
                le = le && s[i] != 0 && s[i + 1] == 0;
                be = be && s[i] == 0 && s[i + 1] != 0;
            }
            if (le)
                m_encoding = Encoding::Utf16Le;
            else if (be)
                m_encoding = Encoding::Utf16Be;
        }
        if (m_encoding != Encoding::Utf8)
            m_utf16 = QStringDecoder(m_encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE
                                                                     : QStringConverter::Utf16BE);
        const QByteArray start = m_start.sliced(skip);
        m_start.clear();
        QByteArrayView text = convert(start, false);
        if (text.data() == start.constData()) { // the view must outlive `start`
            m_out = text.toByteArray();
            text = m_out;
        }
        return text;
    }
    return convert({}, true);
}

QByteArrayView TextDecoder::convert(QByteArrayView bytes, bool last)
{
    if (m_encoding == Encoding::Utf8)
        return clean(bytes);
    Q_UNUSED(last); // a cut unit at the very end is not text: it is left out
    m_converted = QString(m_utf16.decode(bytes)).toUtf8();
    return clean(m_converted);
}

QByteArrayView TextDecoder::clean(QByteArrayView text)
{
    if (!m_escape && !m_afterCr) {
        bool plain = true;
        for (char c : text) {
            const quint8 b = quint8(c);
            if ((b < 0x20 && c != '\n' && c != '\t') || b == 0x7f) {
                plain = false;
                break;
            }
        }
        if (plain)
            return text;
    }
    QByteArray out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        const quint8 b = quint8(c);
        if (m_afterCr) {
            m_afterCr = false;
            if (c != '\n')
                out.append('\n');
        }
        if (m_escape) {
            if (m_csi) {
                if (b >= 0x20 && b <= 0x7e) {
                    if (b >= 0x40)
                        m_escape = m_csi = false;
                    continue;
                }
                m_escape = m_csi = false; // a broken sequence: the byte is read as text
            } else if (c == '[') {
                m_csi = true;
                continue;
            } else {
                m_escape = false;
                if (b >= 0x20 && b <= 0x7e)
                    continue;
            }
        }
        if (b == 0x1b) {
            m_escape = true;
            continue;
        }
        if (c == '\r') {
            out.append(c);
            m_afterCr = true;
            continue;
        }
        if ((b < 0x20 && !isSpace(c)) || b == 0x7f)
            continue;
        out.append(c);
    }
    m_out = std::move(out);
    return m_out;
}

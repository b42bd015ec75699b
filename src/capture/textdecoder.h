// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs as the line readers take them: one encoding, LF line ends, no controls.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

// Turns the bytes of a text input into UTF-8 with LF line ends that the line readers
// can take, across chunk boundaries: UTF-16 (LE or BE, with or without a byte order
// mark) is converted, a UTF-8 byte order mark dropped; a lone CR (old Mac line ends)
// becomes CR LF; terminal escapes (ESC sequences such as colour codes), NUL and the
// other control characters but tab, LF, VT, FF and CR are dropped. UTF-16 without a
// mark is recognised from its first eight bytes (ASCII with NUL every other byte).
class TextDecoder
{
public:
    // The text of `chunk`; the view is valid until the next call.
    QByteArrayView decode(QByteArrayView chunk);
    // What is held back at the end of the input (a short start, a cut UTF-16 unit).
    QByteArrayView finish();
    bool isUtf16() const
    {
        return m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be;
    }

private:
    enum class Encoding { Undecided, Utf8, Utf16Le, Utf16Be };
    QByteArrayView clean(QByteArrayView text);
    QByteArrayView convert(QByteArrayView bytes, bool last);

    Encoding m_encoding = Encoding::Undecided;
    QByteArray m_start; // the first bytes, until the encoding is known
    QByteArray m_out;
    QByteArray m_converted;
    QStringDecoder m_utf16; // keeps a cut unit or surrogate pair for the next chunk
    bool m_escape = false; // inside an ESC sequence
    bool m_csi = false; // ... a CSI one (ESC '['), ended by a byte from '@' to '~'
    bool m_afterCr = false;
};

// What an input reader hands on: one frame as frame text in the window's layout, with
// what the reader learnt about it (reception time, problems seen while reading).
#pragma once

#include <QByteArray>
#include <QString>

// Problems seen in a frame. The CSV and JSON outputs name them with statusWords().
enum StatusFlag : quint32 {
    ShortFrame = 1u << 0, // the frame text ends before the last field read
    OddLength = 1u << 1, // an odd number of digits
    NonHex = 1u << 2, // a character that is not a hexadecimal digit
    UnknownType = 1u << 3, // frame-type byte other than 00, 0f, ff
    BadEscape = 1u << 4, // a bad KISS escape, decoded anyway (--keep-bad-escapes)
    BadPath = 1u << 5, // the address field never ends: read at the window's positions
    BadTime = 1u << 6, // a reception time that could not be read
};

struct RawFrame
{
    // Frame text as the window would hold it: KISS prefix, AX.25 bytes (repeater path
    // included), closing byte. For dumps, exactly what the window's normalisation gives.
    QByteArray text;
    bool hasReception = false;
    qint64 receptionMs = 0; // UNIX time in milliseconds
    quint32 flags = 0; // StatusFlag bits found while reading
    bool knownHex = false; // every character is a hexadecimal digit (built from bytes)
};

// Receives what a reader finds, in input order.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // A data frame to decode.
    virtual void frame(const RawFrame &frame) = 0;
    // A frame that is not decoded; `what` says where and why.
    virtual void dropped(const QString &what) = 0;
    // A KISS frame that carries no data (command low nibble not 0, not a time frame).
    virtual void skipped() { }
    // Something worth a warning that drops no frame.
    virtual void notice(const QString &what) { Q_UNUSED(what); }
};

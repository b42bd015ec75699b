// SPDX-License-Identifier: GPL-3.0-or-later
// The selected frame: its header fields, its 46-line report as the window's result tab
// shows it, and its bytes in hexadecimal.
#pragma once

#include "framestore.h"

#include <QWidget>

class MissionFrameView;
class QLabel;
class QPlainTextEdit;

class FrameView : public QWidget
{
    Q_OBJECT

public:
    explicit FrameView(QWidget *parent = nullptr);

    void showFrame(const StoredFrame &frame);
    // The stations that heard the frame shown: each with its first reception and how many.
    void showHearings(const QList<FrameHearing> &hearings);
    void clear();

    QString reportText() const;
    // A mission's frame: its fields and tree, shown in the report's place.
    MissionFrameView *missionView() const { return m_mission; }
    QString hexText() const;
    // The header field shown under `name` ("source", "destination", "path", "type",
    // "tm", "reception", "station", "heardBy", "status", "bytes"): addresses as "F4ABC-7", a
    // repeater path with '*' after each repeater that has repeated the frame (H bit).
    QString field(const QString &name) const;

    // The stations line, the first to hear it first:
    // "F4ABC (2026-12-14 09:41:27.000, 1 réception(s)) ; F5XYZ (…, 2 réception(s))".
    static QString hearingsText(const QList<FrameHearing> &hearings);

    // The report's text: the lines joined by line breaks, one paragraph per line, as the
    // window's result tab holds it.
    static QString reportOf(const QByteArray &trame);
    // The frame text's bytes, sixteen a line, with their offset and, between bars, their
    // printable ASCII characters ('.' for the others).
    static QString hexOf(const QByteArray &frameText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *addField(const QString &name);
    // The stations line as tall as its wrapped text at its width.
    void fitHeardBy();

    QList<QLabel *> m_fields;
    QPlainTextEdit *m_report;
    MissionFrameView *m_mission;
    QPlainTextEdit *m_hex;
    QLabel *m_heardBy = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The row of a table output from a field list, whatever the mission: the reception
// columns first, then the fields, then the status columns. Worked out once per field list
// into steps, so that writing a row is one straight pass over them; the board's list is
// the field catalogue, a mission's is the catalogue's reception fields, its name, its
// fields and what the reader and the parse said.
#pragma once

#include "fieldcatalogue.h"
#include "missionfile.h"

#include <QByteArrayList>
#include <QList>

#include <memory>

// What one step of a row writes.
struct RowStep
{
    enum class Kind : quint8 {
        Measurements, // consecutive measured columns, doubles of the frame's Measurements
        OutputIndex,
        InputName,
        Frame, // read from the DecodedFrame through the field
        MissionName,
        MissionValue, // one of the mission's values, in its order
        MissionStatus, // the reader's status words, and parse-error
        ParseError, // where the parse failed
    };
    Kind kind = Kind::Frame;
    qsizetype column = 0; // the list's index of the (first) column
    const Field *field = nullptr; // Frame
    qsizetype value = 0; // MissionValue
    QList<qsizetype> offsets; // Measurements: where each column's double is, in bytes
};

class RowLayout
{
public:
    // The board's: the field catalogue.
    static const RowLayout &board();
    // A mission's; its field records must outlive the layout.
    static std::shared_ptr<const RowLayout> of(const Mission::Mission &mission);

    // Null for the board's.
    const Mission::Mission *mission() const { return m_mission; }
    const QList<const Field *> &fields() const { return m_fields; }
    const QList<RowStep> &steps() const { return m_steps; }
    // What a JSON line writes before each column's value, then after the last one.
    const QByteArrayList &jsonLeads() const { return m_leads; }
    QByteArrayList names() const;

private:
    RowLayout(const Mission::Mission *mission, QList<const Field *> fields);

    const Mission::Mission *m_mission;
    QList<const Field *> m_fields;
    QList<RowStep> m_steps;
    QByteArrayList m_leads;
};

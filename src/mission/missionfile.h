// SPDX-License-Identifier: GPL-3.0-or-later
// A mission: a Kaitai Struct description with the fields its outputs write and what
// says a frame is its.
//
// The fields are the doc's ":field NAME: PATH" lines, in order. After the path a line may
// give the unit in brackets and then a display name:
//     :field pack_1_vbatt: beacon.pack_1_vbatt [mV] Battery pack 1 voltage
// Without such lines, every leaf of the tree is a field named by its dotted path (a
// repeated field is one leaf, its array). The satellite's metadata are keys of `meta`
// starting with '-', which the Kaitai Struct compiler lets through:
//     -satellite: OreSat0.5      -norad: 60525      -callsigns: [KJ7SAT]
// A callsign without an SSID claims the frames of every SSID, "KJ7SAT-11" only that one.
#pragma once

#include "fieldcatalogue.h"
#include "fieldpath.h"
#include "mission.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Mission {

// The board's field record, filled from a ":field" line: name (the column name and JSON
// key) and unit in UTF-8, the display name (the name itself where none is given), the
// Mission group and the JSON path {"fields", NAME}; its position is the path in the tree.
struct MissionField : Field
{
    QString path; // as written: beacon.pack_1_vbatt
    FieldPath compiled;
};

class Mission
{
public:
    // Loads the .ksy at path; nullptr with *error on a mistake in it, its field lines or
    // its metadata.
    static std::shared_ptr<const Mission> load(const QString &path, LoadError *error);
    static std::shared_ptr<const Mission> fromYaml(const QByteArray &yaml, const QString &path,
                                                   LoadError *error);

    // The file's name without ".ksy": what --mission NAME finds it by.
    const QString &name() const { return m_name; }
    const QString &path() const { return m_path; }
    const Description &description() const { return *m_description; }
    const std::vector<MissionField> &fields() const { return m_fields; }
    const QString &satellite() const { return m_satellite; }
    int norad() const { return m_norad; } // 0 if not given
    const QStringList &callsigns() const { return m_callsigns; }

    // Whether a frame from this source (callsign without padding, SSID) is this mission's.
    bool claims(QStringView callsign, int ssid) const;

    // The frame's tree, and each field's value from it, in the fields' order.
    Value parse(QByteArrayView ax25) const;
    std::vector<Value> values(const Value &tree) const;

private:
    Mission() = default;
    bool readMeta(const QByteArray &yaml, LoadError *error);
    bool readFields(const QByteArray &yaml, LoadError *error);

    QString m_name;
    QString m_path;
    std::shared_ptr<const Description> m_description;
    std::vector<MissionField> m_fields;
    QString m_satellite;
    int m_norad = 0;
    QStringList m_callsigns;
};

// The source address of an AX.25 frame (its second address): callsign and SSID; false if
// the frame is too short to hold one.
bool ax25Source(QByteArrayView ax25, QString *callsign, int *ssid);

} // namespace Mission

// SPDX-License-Identifier: GPL-3.0-or-later
// A mission field's path (beacon.pack_1_vbatt, cells[2].volts), compiled once against a
// description's types and then read from each parsed tree.
#pragma once

#include "value.h"

#include <QString>

#include <utility>
#include <vector>

namespace Mission {

class Description;
struct TypeDef;

class FieldPath
{
public:
    // Dotted names, an array element as name[N] or name.N. False with *error set on a
    // path that cannot be read or names a field no type of the description has.
    bool compile(const QString &path, const Description &description, QString *error);

    // The value at the path; None where a step is absent (an `if` that was false, a
    // field after a parse failure, an index past the end).
    Value evaluate(const Value &tree) const
    {
        const Value *v = m_isDirect ? findDirect(tree) : find(tree);
        return v ? v->heldBy(tree) : Value();
    }

private:
    // The value at the path inside the tree, nullptr where it is absent or a stream.
    const Value *find(const Value &tree) const;
    const Value *findDirect(const Value &tree) const;

    struct Step
    {
        QString name; // empty for an index
        qint64 index = -1;
        // The field's slot in each type that has it, found at compile time.
        std::vector<std::pair<const TypeDef *, int>> typeSlots;
    };
    std::vector<Step> m_steps;
    // The same steps where each name belongs to one type only (the usual path): read
    // without a search.
    struct Direct
    {
        const TypeDef *type = nullptr; // null for an index
        std::int64_t at = 0; // the slot, or the index
    };
    std::vector<Direct> m_direct;
    bool m_isDirect = false;
};

// Every type a description can build, its root first (imported types included).
std::vector<const TypeDef *> reachableTypes(const Description &description);

// A value as one CSV cell: empty for None, a string as its text, bytes as lower-case hex,
// an enum as its identifier, arrays and objects as their JSON.
QByteArray cellText(const Value &value);
// A value as JSON: null for None, otherwise the tree's own JSON form.
QByteArray cellJson(const Value &value);

// Where a frame's parse failed ("reason at byte N", the innermost object's), empty if
// it did not.
QByteArray parseError(const Value &tree);

} // namespace Mission

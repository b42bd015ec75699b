// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluates compiled expressions against the objects being parsed. A failure (a missing
// value, a division by zero, a type mismatch) throws ParseFailure.
#pragma once

#include "expr.h"
#include "stream.h"

namespace Mission {

// Where instances come from: computed on first use.
class InstanceSource
{
public:
    virtual ~InstanceSource() = default;
    virtual const Value &instance(Object *object, int slot) = 0;
};

struct Context
{
    Object *self = nullptr;
    const Value *underscore = nullptr;
    std::int64_t index = -1;
};

class Evaluator
{
public:
    explicit Evaluator(InstanceSource &instances) : m_instances(instances) { }

    Value eval(const Node &n, const Context &c);
    bool isTrue(const Node &n, const Context &c);
    std::int64_t integer(const Node &n, const Context &c);
    static bool equal(const Value &a, const Value &b);
    Value binary(Node::BinOp op, const Value &a, const Value &b);

private:
    Value member(const Node &n, const Value &base, const Context &c);
    Value field(Object *o, int slot, const QString &name);
    // An operand of == or !=: a seq field that was not read is an absent value there.
    Value comparand(const Node &n, const Context &c);
    Value call(const Node &n, const Context &c);
    [[noreturn]] void fail(const Context &c, const QString &reason) const;

    InstanceSource &m_instances;
};

} // namespace Mission

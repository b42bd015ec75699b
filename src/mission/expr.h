// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled expressions: the syntax tree of one expression, its names already resolved
// against the type it is written in, so that evaluating it looks nothing up by name.
#pragma once

#include "value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Mission {

struct Node
{
    enum Op : std::uint8_t {
        Literal, // value
        ArrayLit, // kids
        SelfSlot, // index: a seq field or instance of the expression's own type
        SelfParam, // index
        Root,
        Parent,
        Io,
        Index,
        Underscore,
        Member, // kids[0].name: a field of an object, else a property (method)
        Call, // kids[0].method(kids[1..])
        Subscript, // kids[0][kids[1]]
        Cast, // kids[0].as<castType>
        Neg,
        BitNot,
        Not,
        Binary, // kids[0] binop kids[1]
        And,
        Or,
        Ternary, // kids[0] ? kids[1] : kids[2]
    };
    enum BinOp : std::uint8_t {
        Add,
        Sub,
        Mul,
        Div,
        Mod,
        Shl,
        Shr,
        BitAnd,
        BitOr,
        BitXor,
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge
    };
    enum Method : std::uint8_t {
        NoMethod,
        Length,
        Size,
        First,
        Last,
        Min,
        Max,
        Reverse,
        ToI,
        ToS,
        Substring,
        Eof,
        Pos,
        IoOf,
        ParentOf,
        RootOf
    };

    Op op = Literal;
    BinOp binOp = Add;
    Method method = NoMethod;
    int index = 0; // slot, param, or the name's number for Member
    Value value;
    QString name;
    const TypeDef *castType = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
};

using Expr = std::shared_ptr<const Node>;

// What an expression's names mean where it is written.
struct ExprScope
{
    std::function<int(const QString &)> slotOf; // -1 when none
    std::function<int(const QString &)> paramOf; // -1 when none
    std::function<int(const QString &)> nameNumber; // every member name gets a number
    // `a::b::value`: the enum named by all but the last part, or nullptr.
    std::function<const EnumDef *(const QStringList &)> enumOf;
    // A user type by its (possibly `::`-scoped) name, or nullptr; primitives give a
    // non-null placeholder.
    std::function<const TypeDef *(const QString &)> typeOf;
};

// Parses and resolves one expression; on a mistake returns nullptr and sets *error.
Expr compileExpr(const QString &text, const ExprScope &scope, QString *error);

} // namespace Mission

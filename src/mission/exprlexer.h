// SPDX-License-Identifier: GPL-3.0-or-later
// The expression language's tokens: numbers (decimal, 0x, 0o, 0b, with _), floats,
// 'raw' and "escaped" strings, names and operators.
#pragma once

#include <QString>

#include <vector>

namespace Mission {

struct ExprToken
{
    enum Kind { End, Int, Float, Str, Name, Sym } kind = End;
    QString text;
    __int128 i = 0;
    double f = 0;
    int at = 0;
};

struct ExprFailure
{
    QString message;
};

// The tokens of `text`, ending with an End token; throws ExprFailure on a mistake.
std::vector<ExprToken> lexExpr(const QString &text);

} // namespace Mission

// SPDX-License-Identifier: GPL-3.0-or-later
// The expression language's recursive-descent parser, precedence from the
// ternary (lowest) through or, and, not, comparisons, |, ^, &, shifts, + -, * / %, unary
// - ~, to member access, calls, subscripts and casts.
#include "expr.h"

#include "description.h"
#include "exprlexer.h"

#include <QHash>

#include <cmath>

namespace Mission {
namespace {

constexpr int maxDepth = 64;

using NodePtr = std::unique_ptr<Node>;

NodePtr make(Node::Op op)
{
    auto n = std::make_unique<Node>();
    n->op = op;
    return n;
}

NodePtr binary(Node::BinOp op, NodePtr a, NodePtr b)
{
    auto n = make(Node::Binary);
    n->binOp = op;
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return n;
}

class Parser
{
public:
    Parser(std::vector<ExprToken> tokens, const ExprScope &scope)
        : m_t(std::move(tokens)), m_scope(scope)
    {
    }

    NodePtr all()
    {
        NodePtr n = ternary();
        if (peek().kind != ExprToken::End)
            fail(QStringLiteral("unexpected '%1'").arg(peek().text));
        return n;
    }

private:
    const ExprToken &peek(int ahead = 0) const
    {
        const std::size_t i = std::min(m_i + ahead, m_t.size() - 1);
        return m_t[i];
    }
    bool isSym(const char *s, int ahead = 0) const
    {
        return peek(ahead).kind == ExprToken::Sym && peek(ahead).text == QLatin1String(s);
    }
    bool isWord(const char *s) const
    {
        return peek().kind == ExprToken::Name && peek().text == QLatin1String(s);
    }
    bool take(const char *s)
    {
        if (!isSym(s))
            return false;
        ++m_i;
        return true;
    }
    void expect(const char *s)
    {
        if (!take(s))
            fail(QStringLiteral("expected '%1'").arg(QLatin1String(s)));
    }
    [[noreturn]] void fail(const QString &m) const { throw ExprFailure {m}; }

    struct Depth
    {
        explicit Depth(int &d) : d(d)
        {
            if (++d > maxDepth)
                throw ExprFailure {QStringLiteral("expression nested too deeply")};
        }
        ~Depth() { --d; }
        int &d;
    };

    NodePtr ternary()
    {
        Depth depth(m_depth);
        NodePtr c = orExpr();
        if (!take("?"))
            return c;
        NodePtr a = ternary();
        expect(":");
        NodePtr b = ternary();
        auto n = make(Node::Ternary);
        n->kids.push_back(std::move(c));
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }

    NodePtr orExpr()
    {
        NodePtr a = andExpr();
        while (isWord("or")) {
            ++m_i;
            auto n = make(Node::Or);
            n->kids.push_back(std::move(a));
            n->kids.push_back(andExpr());
            a = std::move(n);
        }
        return a;
    }

    NodePtr andExpr()
    {
        NodePtr a = notExpr();
        while (isWord("and")) {
            ++m_i;
            auto n = make(Node::And);
            n->kids.push_back(std::move(a));
            n->kids.push_back(notExpr());
            a = std::move(n);
        }
        return a;
    }

    NodePtr notExpr()
    {
        if (isWord("not")) {
            Depth depth(m_depth);
            ++m_i;
            auto n = make(Node::Not);
            n->kids.push_back(notExpr());
            return n;
        }
        return comparison();
    }

    NodePtr comparison()
    {
        NodePtr a = level(0);
        static const std::pair<const char *, Node::BinOp> ops[] = {
            {"==", Node::Eq}, {"!=", Node::Ne}, {"<=", Node::Le},
            {">=", Node::Ge}, {"<", Node::Lt},  {">", Node::Gt},
        };
        for (auto [s, op] : ops) {
            if (take(s))
                return binary(op, std::move(a), level(0));
        }
        return a;
    }

    // The binary levels from | (0) to * / % (5).
    NodePtr level(int l)
    {
        static const std::vector<std::pair<const char *, Node::BinOp>> levels[] = {
            {{"|", Node::BitOr}},
            {{"^", Node::BitXor}},
            {{"&", Node::BitAnd}},
            {{"<<", Node::Shl}, {">>", Node::Shr}},
            {{"+", Node::Add}, {"-", Node::Sub}},
            {{"*", Node::Mul}, {"/", Node::Div}, {"%", Node::Mod}},
        };
        if (l == 6)
            return unary();
        NodePtr a = level(l + 1);
        for (;;) {
            bool found = false;
            for (auto [s, op] : levels[l]) {
                if (take(s)) {
                    a = binary(op, std::move(a), level(l + 1));
                    found = true;
                    break;
                }
            }
            if (!found)
                return a;
        }
    }

    NodePtr unary()
    {
        if (isSym("-") || isSym("~") || isSym("+")) {
            Depth depth(m_depth);
            const bool neg = isSym("-"), plus = isSym("+");
            ++m_i;
            NodePtr inner = unary();
            if (plus)
                return inner;
            auto n = make(neg ? Node::Neg : Node::BitNot);
            n->kids.push_back(std::move(inner));
            return n;
        }
        return postfix(primary());
    }

    static Node::Method methodOf(const QString &name)
    {
        static const QHash<QString, Node::Method> methods = {
            {QStringLiteral("length"), Node::Length},
            {QStringLiteral("size"), Node::Size},
            {QStringLiteral("first"), Node::First},
            {QStringLiteral("last"), Node::Last},
            {QStringLiteral("min"), Node::Min},
            {QStringLiteral("max"), Node::Max},
            {QStringLiteral("reverse"), Node::Reverse},
            {QStringLiteral("to_i"), Node::ToI},
            {QStringLiteral("to_s"), Node::ToS},
            {QStringLiteral("substring"), Node::Substring},
            {QStringLiteral("eof"), Node::Eof},
            {QStringLiteral("pos"), Node::Pos},
            {QStringLiteral("_io"), Node::IoOf},
            {QStringLiteral("_parent"), Node::ParentOf},
            {QStringLiteral("_root"), Node::RootOf},
        };
        return methods.value(name, Node::NoMethod);
    }

    QString typeName()
    {
        QString name;
        for (;;) {
            if (peek().kind != ExprToken::Name)
                fail(QStringLiteral("expected a type name"));
            name += peek().text;
            ++m_i;
            if (!take("::"))
                break;
            name += QStringLiteral("::");
        }
        if (take("[")) {
            expect("]");
            name += QStringLiteral("[]");
        }
        return name;
    }

    NodePtr postfix(NodePtr base)
    {
        for (;;) {
            if (take(".")) {
                if (peek().kind != ExprToken::Name)
                    fail(QStringLiteral("expected a name after '.'"));
                const QString name = peek().text;
                ++m_i;
                if (name == QLatin1String("as") && isSym("<")) {
                    ++m_i;
                    const QString type = typeName();
                    expect(">");
                    auto n = make(Node::Cast);
                    n->name = type;
                    n->castType = m_scope.typeOf(type);
                    if (!n->castType)
                        fail(QStringLiteral("unknown type '%1'").arg(type));
                    n->kids.push_back(std::move(base));
                    base = std::move(n);
                    continue;
                }
                auto n = make(isSym("(") ? Node::Call : Node::Member);
                n->name = name;
                n->method = methodOf(name);
                n->index = m_scope.nameNumber(name);
                n->kids.push_back(std::move(base));
                if (take("(")) {
                    if (!take(")")) {
                        do
                            n->kids.push_back(ternary());
                        while (take(","));
                        expect(")");
                    }
                    if (n->method == Node::NoMethod)
                        fail(QStringLiteral("unknown method '%1'").arg(name));
                }
                base = std::move(n);
            } else if (take("[")) {
                auto n = make(Node::Subscript);
                n->kids.push_back(std::move(base));
                n->kids.push_back(ternary());
                expect("]");
                base = std::move(n);
            } else {
                return base;
            }
        }
    }

    NodePtr primary()
    {
        Depth depth(m_depth);
        const ExprToken t = peek();
        switch (t.kind) {
        case ExprToken::End:
            fail(QStringLiteral("unexpected end of expression"));
        case ExprToken::Int: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::fromWide(t.i);
            return n;
        }
        case ExprToken::Float: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::floating(t.f);
            return n;
        }
        case ExprToken::Str: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::string(t.text);
            return n;
        }
        case ExprToken::Sym:
            if (take("(")) {
                NodePtr n = ternary();
                expect(")");
                return n;
            }
            if (take("[")) {
                auto n = make(Node::ArrayLit);
                if (!take("]")) {
                    do
                        n->kids.push_back(ternary());
                    while (take(","));
                    expect("]");
                }
                return n;
            }
            fail(QStringLiteral("unexpected '%1'").arg(t.text));
        case ExprToken::Name:
            break;
        }
        ++m_i;
        if (isSym("::")) {
            QStringList path {t.text};
            while (take("::")) {
                if (peek().kind != ExprToken::Name)
                    fail(QStringLiteral("expected a name after '::'"));
                path << peek().text;
                ++m_i;
            }
            const QString valueName = path.takeLast();
            const EnumDef *e = m_scope.enumOf(path);
            if (!e)
                fail(QStringLiteral("unknown enum '%1'").arg(path.join(QStringLiteral("::"))));
            if (!e->values.contains(valueName))
                fail(QStringLiteral("enum '%1' has no '%2'").arg(e->name, valueName));
            auto n = make(Node::Literal);
            n->value = Value::enumValue(e->values.value(valueName), e);
            return n;
        }
        static const QHash<QString, Node::Op> special = {
            {QStringLiteral("_root"), Node::Root},   {QStringLiteral("_parent"), Node::Parent},
            {QStringLiteral("_io"), Node::Io},       {QStringLiteral("_index"), Node::Index},
            {QStringLiteral("_"), Node::Underscore},
        };
        if (auto it = special.constFind(t.text); it != special.constEnd())
            return make(*it);
        if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
            auto n = make(Node::Literal);
            n->value = Value::boolean(t.text == QLatin1String("true"));
            return n;
        }
        if (const int slot = m_scope.slotOf(t.text); slot >= 0) {
            auto n = make(Node::SelfSlot);
            n->index = slot;
            n->name = t.text;
            return n;
        }
        if (const int param = m_scope.paramOf(t.text); param >= 0) {
            auto n = make(Node::SelfParam);
            n->index = param;
            return n;
        }
        fail(QStringLiteral("unknown name '%1'").arg(t.text));
    }

    std::vector<ExprToken> m_t;
    std::size_t m_i = 0;
    const ExprScope &m_scope;
    int m_depth = 0;
};

} // namespace

Expr compileExpr(const QString &text, const ExprScope &scope, QString *error)
{
    try {
        Parser parser(lexExpr(text), scope);
        return Expr(parser.all());
    } catch (const ExprFailure &f) {
        *error = f.message;
        return nullptr;
    }
}

} // namespace Mission

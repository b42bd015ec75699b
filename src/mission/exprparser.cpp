// SPDX-License-Identifier: GPL-3.0-or-later
// The expression language: a lexer and a recursive-descent parser, precedence from the
// ternary (lowest) through or, and, not, comparisons, |, ^, &, shifts, + -, * / %, unary
// - ~, to member access, calls, subscripts and casts.
#include "expr.h"

#include "description.h"

#include <QHash>

#include <cmath>

namespace Mission {
namespace {

constexpr int maxDepth = 64;

struct Token
{
    enum Kind { End, Int, Float, Str, Name, Sym } kind = End;
    QString text;
    __int128 i = 0;
    double f = 0;
    int at = 0;
};

struct Failure
{
    QString message;
};

class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) { }

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            while (m_p < m_s.size() && m_s[m_p].isSpace())
                ++m_p;
            Token t;
            t.at = int(m_p);
            if (m_p >= m_s.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = m_s[m_p];
            if (c.isDigit())
                number(t);
            else if (c.isLetter() || c == u'_')
                name(t);
            else if (c == u'\'' || c == u'"')
                string(t);
            else
                symbol(t);
            out.push_back(t);
        }
    }

private:
    void number(Token &t)
    {
        qsizetype start = m_p;
        int base = 10;
        if (m_s[m_p] == u'0' && m_p + 1 < m_s.size()) {
            const QChar b = m_s[m_p + 1].toLower();
            base = b == u'x' ? 16 : b == u'b' ? 2 : b == u'o' ? 8 : 10;
            if (base != 10)
                m_p += 2;
        }
        QString digits;
        while (m_p < m_s.size()) {
            const QChar c = m_s[m_p];
            if (c == u'_') {
                ++m_p;
                continue;
            }
            const int d = c.isDigit()                          ? c.digitValue()
                : (c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - 'a' + 10
                                                               : 99;
            if (d >= base)
                break;
            digits += c;
            ++m_p;
        }
        bool isFloat = false;
        if (base == 10 && m_p + 1 < m_s.size() && m_s[m_p] == u'.' && m_s[m_p + 1].isDigit()) {
            isFloat = true;
            digits += u'.';
            ++m_p;
            while (m_p < m_s.size() && (m_s[m_p].isDigit() || m_s[m_p] == u'_')) {
                if (m_s[m_p] != u'_')
                    digits += m_s[m_p];
                ++m_p;
            }
        }
        if (base == 10 && m_p < m_s.size() && m_s[m_p].toLower() == u'e') {
            qsizetype q = m_p + 1;
            if (q < m_s.size() && (m_s[q] == u'+' || m_s[q] == u'-'))
                ++q;
            if (q < m_s.size() && m_s[q].isDigit()) {
                isFloat = true;
                digits += m_s.mid(m_p, q - m_p);
                m_p = q;
                while (m_p < m_s.size() && m_s[m_p].isDigit())
                    digits += m_s[m_p++];
            }
        }
        if (digits.isEmpty())
            throw Failure {QStringLiteral("bad number at %1").arg(start)};
        if (isFloat) {
            t.kind = Token::Float;
            t.f = digits.toDouble();
            return;
        }
        t.kind = Token::Int;
        __int128 v = 0;
        for (QChar c : digits) {
            const int d = c.isDigit() ? c.digitValue() : c.toLower().unicode() - 'a' + 10;
            v = v * base + d;
            if (v > (__int128(1) << 64))
                throw Failure {QStringLiteral("integer too large")};
        }
        t.i = v;
    }

    void name(Token &t)
    {
        t.kind = Token::Name;
        while (m_p < m_s.size() && (m_s[m_p].isLetterOrNumber() || m_s[m_p] == u'_'))
            t.text += m_s[m_p++];
    }

    void string(Token &t)
    {
        t.kind = Token::Str;
        const QChar quote = m_s[m_p++];
        for (;;) {
            if (m_p >= m_s.size())
                throw Failure {QStringLiteral("unterminated string")};
            QChar c = m_s[m_p++];
            if (c == quote)
                return;
            if (c == u'\\' && quote == u'"') {
                if (m_p >= m_s.size())
                    throw Failure {QStringLiteral("unterminated string")};
                c = m_s[m_p++];
                switch (c.unicode()) {
                case 'n':
                    t.text += u'\n';
                    break;
                case 't':
                    t.text += u'\t';
                    break;
                case 'r':
                    t.text += u'\r';
                    break;
                case 'a':
                    t.text += QChar(7);
                    break;
                case 'b':
                    t.text += QChar(8);
                    break;
                case 'v':
                    t.text += QChar(11);
                    break;
                case 'f':
                    t.text += QChar(12);
                    break;
                case 'e':
                    t.text += QChar(27);
                    break;
                case 'u': {
                    const QString hex = m_s.mid(m_p, 4);
                    bool ok = false;
                    const uint code = hex.toUInt(&ok, 16);
                    if (!ok || hex.size() != 4)
                        throw Failure {QStringLiteral("bad \\u escape")};
                    t.text += QChar(char16_t(code));
                    m_p += 4;
                    break;
                }
                default:
                    if (c >= u'0' && c <= u'7') {
                        int v = c.digitValue();
                        for (int n = 0;
                             n < 2 && m_p < m_s.size() && m_s[m_p] >= u'0' && m_s[m_p] <= u'7'; ++n)
                            v = v * 8 + m_s[m_p++].digitValue();
                        t.text += QChar(char16_t(v));
                    } else {
                        t.text += c;
                    }
                }
            } else {
                t.text += c;
            }
        }
    }

    void symbol(Token &t)
    {
        static const char *const two[] = {"==", "!=", "<=", ">=", "<<", ">>", "::"};
        t.kind = Token::Sym;
        for (const char *s : two) {
            if (m_p + 1 < m_s.size() && m_s[m_p] == QLatin1Char(s[0])
                && m_s[m_p + 1] == QLatin1Char(s[1])) {
                t.text = QString::fromLatin1(s);
                m_p += 2;
                return;
            }
        }
        const QChar c = m_s[m_p];
        if (!QStringLiteral("+-*/%&|^~<>()[],.?:").contains(c))
            throw Failure {QStringLiteral("unexpected character '%1'").arg(c)};
        t.text = c;
        ++m_p;
    }

    const QString &m_s;
    qsizetype m_p = 0;
};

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
    Parser(std::vector<Token> tokens, const ExprScope &scope)
        : m_t(std::move(tokens)), m_scope(scope)
    {
    }

    NodePtr all()
    {
        NodePtr n = ternary();
        if (peek().kind != Token::End)
            fail(QStringLiteral("unexpected '%1'").arg(peek().text));
        return n;
    }

private:
    const Token &peek(int ahead = 0) const
    {
        const std::size_t i = std::min(m_i + ahead, m_t.size() - 1);
        return m_t[i];
    }
    bool isSym(const char *s, int ahead = 0) const
    {
        return peek(ahead).kind == Token::Sym && peek(ahead).text == QLatin1String(s);
    }
    bool isWord(const char *s) const
    {
        return peek().kind == Token::Name && peek().text == QLatin1String(s);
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
    [[noreturn]] void fail(const QString &m) const { throw Failure {m}; }

    struct Depth
    {
        explicit Depth(int &d) : d(d)
        {
            if (++d > maxDepth)
                throw Failure {QStringLiteral("expression nested too deeply")};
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
            if (peek().kind != Token::Name)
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
                if (peek().kind != Token::Name)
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
        const Token t = peek();
        switch (t.kind) {
        case Token::End:
            fail(QStringLiteral("unexpected end of expression"));
        case Token::Int: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::fromWide(t.i);
            return n;
        }
        case Token::Float: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::floating(t.f);
            return n;
        }
        case Token::Str: {
            ++m_i;
            auto n = make(Node::Literal);
            n->value = Value::string(t.text);
            return n;
        }
        case Token::Sym:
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
        case Token::Name:
            break;
        }
        ++m_i;
        if (isSym("::")) {
            QStringList path {t.text};
            while (take("::")) {
                if (peek().kind != Token::Name)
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

    std::vector<Token> m_t;
    std::size_t m_i = 0;
    const ExprScope &m_scope;
    int m_depth = 0;
};

} // namespace

Expr compileExpr(const QString &text, const ExprScope &scope, QString *error)
{
    try {
        Parser parser(Lexer(text).run(), scope);
        return Expr(parser.all());
    } catch (const Failure &f) {
        *error = f.message;
        return nullptr;
    }
}

} // namespace Mission

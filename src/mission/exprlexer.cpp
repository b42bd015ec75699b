// SPDX-License-Identifier: GPL-3.0-or-later
#include "exprlexer.h"

namespace Mission {
namespace {

class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) { }

    std::vector<ExprToken> run()
    {
        std::vector<ExprToken> out;
        for (;;) {
            while (m_p < m_s.size() && m_s[m_p].isSpace())
                ++m_p;
            ExprToken t;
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
    void number(ExprToken &t)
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
            throw ExprFailure {QStringLiteral("bad number at %1").arg(start)};
        if (isFloat) {
            t.kind = ExprToken::Float;
            t.f = digits.toDouble();
            return;
        }
        t.kind = ExprToken::Int;
        __int128 v = 0;
        for (QChar c : digits) {
            const int d = c.isDigit() ? c.digitValue() : c.toLower().unicode() - 'a' + 10;
            v = v * base + d;
            if (v > (__int128(1) << 64))
                throw ExprFailure {QStringLiteral("integer too large")};
        }
        t.i = v;
    }

    void name(ExprToken &t)
    {
        t.kind = ExprToken::Name;
        while (m_p < m_s.size() && (m_s[m_p].isLetterOrNumber() || m_s[m_p] == u'_'))
            t.text += m_s[m_p++];
    }

    void string(ExprToken &t)
    {
        t.kind = ExprToken::Str;
        const QChar quote = m_s[m_p++];
        for (;;) {
            if (m_p >= m_s.size())
                throw ExprFailure {QStringLiteral("unterminated string")};
            QChar c = m_s[m_p++];
            if (c == quote)
                return;
            if (c == u'\\' && quote == u'"') {
                if (m_p >= m_s.size())
                    throw ExprFailure {QStringLiteral("unterminated string")};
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
                        throw ExprFailure {QStringLiteral("bad \\u escape")};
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

    void symbol(ExprToken &t)
    {
        static const char *const two[] = {"==", "!=", "<=", ">=", "<<", ">>", "::"};
        t.kind = ExprToken::Sym;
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
            throw ExprFailure {QStringLiteral("unexpected character '%1'").arg(c)};
        t.text = c;
        ++m_p;
    }

    const QString &m_s;
    qsizetype m_p = 0;
};

} // namespace

std::vector<ExprToken> lexExpr(const QString &text)
{
    return Lexer(text).run();
}

} // namespace Mission

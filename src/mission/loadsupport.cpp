// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadsupport.h"

#include <QRegularExpression>

namespace Mission {

void loadFail(const YAML::Node &n, const QString &key, const QString &message)
{
    throw LoadFailure {lineOf(n), key, message};
}

QString str(const YAML::Node &n)
{
    return QString::fromStdString(n.Scalar());
}

int lineOf(const YAML::Node &n)
{
    const YAML::Mark m = n.Mark();
    return m.line >= 0 ? m.line + 1 : 0;
}

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re.match(s).hasMatch();
}

const ExprScope &constantScope()
{
    static const ExprScope scope = [] {
        ExprScope s;
        s.slotOf = [](const QString &) {
            return -1;
        };
        s.paramOf = [](const QString &) {
            return -1;
        };
        s.nameNumber = [](const QString &) {
            return -1;
        };
        s.enumOf = [](const QStringList &) -> const EnumDef * {
            return nullptr;
        };
        s.typeOf = [](const QString &) -> const TypeDef * {
            return nullptr;
        };
        return s;
    }();
    return scope;
}

QStringList splitArgs(const QString &s)
{
    QStringList out;
    int depth = 0;
    QChar quote;
    QString cur;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur;
    return out;
}

} // namespace Mission

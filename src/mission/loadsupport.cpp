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

std::optional<QStringConverter::Encoding> encodingOf(const QString &name)
{
    const QString n = name.toUpper().remove(u'_');
    if (n == QLatin1String("UTF-8") || n == QLatin1String("UTF8"))
        return QStringConverter::Utf8;
    if (n == QLatin1String("ASCII") || n == QLatin1String("US-ASCII")
        || n == QLatin1String("ISO-8859-1") || n == QLatin1String("ISO8859-1")
        || n == QLatin1String("LATIN1") || n == QLatin1String("LATIN-1"))
        return QStringConverter::Latin1;
    if (n == QLatin1String("UTF-16LE"))
        return QStringConverter::Utf16LE;
    if (n == QLatin1String("UTF-16BE"))
        return QStringConverter::Utf16BE;
    if (n == QLatin1String("UTF-32LE"))
        return QStringConverter::Utf32LE;
    if (n == QLatin1String("UTF-32BE"))
        return QStringConverter::Utf32BE;
    return std::nullopt;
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

// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded description: its types, their fields and instances, its enums, all resolved
// at load time.
#pragma once

#include "expr.h"

#include "text.h"
#include <QHash>

#include <map>

namespace Mission {

struct EnumDef
{
    QString name;
    QHash<std::int64_t, QString> names;
    QHash<QString, std::int64_t> values;
    const QString *nameOf(std::int64_t v) const
    {
        auto it = names.constFind(v);
        return it == names.constEnd() ? nullptr : &*it;
    }
};

enum class Endian : std::uint8_t { Unset, Le, Be };

struct TypeRef
{
    enum Kind : std::uint8_t { Bytes, UInt, SInt, Float, Bits, Str, Strz, User, Switch };
    Kind kind = Bytes;
    int width = 0; // bytes for integers and floats, bits for bit fields
    Endian endian = Endian::Unset; // Unset: the type's own
    Endian bitEndian = Endian::Unset;
    const TypeDef *user = nullptr;
    std::vector<Expr> args;
    // Switch
    Expr on;
    std::vector<std::pair<Expr, TypeRef>> cases;
    std::shared_ptr<TypeRef> otherwise;
};

struct Attr
{
    QString id;
    int line = 0;
    QString key; // where it is written, for messages
    TypeRef type;
    bool hasType = false;
    Expr size;
    bool sizeEos = false;
    int terminator = -1;
    int terminatorWidth = 1; // a strz's terminator is one code unit of its encoding
    bool include = false;
    bool consume = true;
    bool eosError = true;
    int padRight = -1;
    bool hasContents = false;
    QByteArray contents;
    TextEncoding encoding = TextEncoding::Utf8;
    const EnumDef *enumDef = nullptr;
    enum Repeat : std::uint8_t { NoRepeat, RepeatEos, RepeatExpr, RepeatUntil } repeat = NoRepeat;
    Expr repeatExpr;
    Expr ifExpr;
    enum Process : std::uint8_t { NoProcess, Xor, Rol, Ror, Zlib } process = NoProcess;
    Expr processArg;
    // valid
    Expr validEq, validMin, validMax, validExpr;
    std::vector<Expr> validAnyOf;
    bool validInEnum = false;
    // instances
    Expr value;
    Expr pos;
    Expr io;
    // A seq field that is one number read where the stream is (no if, repeat, valid or
    // switch): the interpreter's fast path.
    bool plainNumber = false;
    bool hasValid() const
    {
        return validEq || validMin || validMax || validExpr || !validAnyOf.empty() || validInEnum;
    }
};

struct Param
{
    QString id;
};

struct FileDef;

struct TypeDef
{
    QString name;
    TypeDef *outer = nullptr; // the type it is written in
    const FileDef *file = nullptr;
    Endian endian = Endian::Unset;
    Expr endianOn; // switch-on endianness
    std::vector<std::pair<Expr, Endian>> endianCases;
    Endian bitEndian = Endian::Unset;
    std::optional<TextEncoding> encoding;
    std::vector<Attr> seq;
    std::vector<Attr> instances;
    std::vector<Param> params;
    std::map<QString, std::unique_ptr<TypeDef>> types;
    std::map<QString, std::unique_ptr<EnumDef>> enums;
    QStringList slotNames; // seq ids then instance ids
    QList<QByteArray> slotKeys; // the same as JSON keys: "name":
    std::vector<int> slotByName; // by name number, -1 where the type has no such field
    int slotOf(const QString &name) const;
    int slotOfNumber(int number) const
    {
        return number >= 0 && std::size_t(number) < slotByName.size() ? slotByName[number] : -1;
    }
};

struct FileDef
{
    QString path;
    std::unique_ptr<TypeDef> root;
    std::vector<const FileDef *> imports;
};

} // namespace Mission

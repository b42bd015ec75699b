// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a description over one frame: reads each type's seq, then computes its instances,
// into a tree of Objects. Recursion, element counts and decompressed sizes are bounded.
#pragma once

#include "description.h"
#include "evaluator.h"
#include "tree.h"

namespace Mission {

class Interpreter : public InstanceSource
{
public:
    Interpreter() : m_eval(*this) { }
    Value run(const TypeDef &root, QByteArrayView bytes,
              std::shared_ptr<const void> description = nullptr);
    const Value &instance(Object *object, int slot) override;

private:
    Object *newObject(const TypeDef *type, Object *parent, std::shared_ptr<Stream> io,
                      std::vector<Value> params);
    void parseSeq(Object *o);
    void readAttr(Object *o, const Attr &a, Value &dest, const std::shared_ptr<Stream> &io);
    void readElement(Object *o, const Attr &a, Value &dest, const std::shared_ptr<Stream> &io,
                     std::int64_t index);
    QByteArray readRaw(Object *o, const Attr &a, Stream &io, const Context &c);
    QByteArray process(const Attr &a, QByteArray raw, const Context &c);
    void validate(const Attr &a, const Value &v, const Context &c);
    void finalize(Object *o);
    void finalizeValue(const Value &v);
    static bool isLe(const Object *o, const TypeRef &t)
    {
        return t.endian == Endian::Unset ? o->isLe : t.endian == Endian::Le;
    }
    Value readNumber(const Object *o, const Attr &a, const TypeRef &t, Stream &io);

    Evaluator m_eval;
    int m_depth = 0;
    std::int64_t m_elements = 0;
    qsizetype m_inflated = 0;
    std::shared_ptr<Tree> m_tree; // the frame's, while it is read
};

} // namespace Mission

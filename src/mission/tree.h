// SPDX-License-Identifier: GPL-3.0-or-later
// The storage of one frame's tree: its objects, their fields, its streams, strings, bytes and
// arrays, made as the frame is read and freed together. A frame of a few dozen fields fits
// in the tree's own space: reading it takes a handful of allocations, not one a value.
#pragma once

#include "stream.h"
#include "value.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Mission {

// Items made in place, the first N inside the pool, the rest one allocation each; all
// destroyed with the pool.
template<class T, std::size_t N> class Pool
{
public:
    Pool() = default;
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    ~Pool()
    {
        m_more.clear();
        for (std::size_t i = m_used; i-- > 0;)
            at(i)->~T();
    }

    template<class... Args> T *make(Args &&...args)
    {
        if (m_used < N) {
            T *p = new (m_space + m_used * sizeof(T)) T(std::forward<Args>(args)...);
            ++m_used;
            return p;
        }
        m_more.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return m_more.back().get();
    }

private:
    T *at(std::size_t i) { return std::launder(reinterpret_cast<T *>(m_space + i * sizeof(T))); }

    alignas(T) unsigned char m_space[N * sizeof(T)];
    std::size_t m_used = 0;
    std::vector<std::unique_ptr<T>> m_more;
};

class Tree
{
public:
    explicit Tree(std::shared_ptr<const void> description) : m_description(std::move(description))
    {
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree()
    {
        // Values first, where one computed from an expression holds what it points to; the
        // others point into the tree and need nothing done.
        if (!m_slotsHoldData) {
            freeSlotBlocks();
            return;
        }
        for (std::size_t i = m_slotsUsed; i-- > 0;)
            m_slots[i].~Value();
        for (auto &block : m_moreSlots)
            for (std::size_t i = block.second; i-- > 0;)
                block.first[i].~Value();
        freeSlotBlocks();
    }

    // To be called for a value stored in a field that holds its data.
    void slotHoldsData() { m_slotsHoldData = true; }

    Object *newObject() { return m_objects.make(); }
    // n values, None each.
    Slots newSlots(std::size_t n)
    {
        Value *p;
        if (n <= inlineSlots - m_slotsUsed) {
            p = m_slots + m_slotsUsed;
            m_slotsUsed += n;
        } else {
            p = static_cast<Value *>(
                ::operator new(n * sizeof(Value), std::align_val_t(alignof(Value))));
            m_moreSlots.emplace_back(p, 0);
            for (std::size_t i = 0; i < n; ++i) {
                new (p + i) Value;
                m_moreSlots.back().second = i + 1;
            }
            return Slots(p, n);
        }
        for (std::size_t i = 0; i < n; ++i)
            new (p + i) Value;
        return Slots(p, n);
    }
    // A stream kept by the tree, held through a pointer that counts nothing.
    std::shared_ptr<Stream> keep(Stream stream)
    {
        return std::shared_ptr<Stream>(std::shared_ptr<Stream>(),
                                       m_streams.make(std::move(stream)));
    }
    Value string(QString s) { return Value::borrowedString(m_strings.make(std::move(s))); }
    Value bytes(QByteArray b) { return Value::borrowedBytes(m_bytes.make(std::move(b))); }
    Value array() { return Value::borrowedArray(m_arrays.make()); }

private:
    void freeSlotBlocks()
    {
        for (auto &block : m_moreSlots)
            ::operator delete(block.first, std::align_val_t(alignof(Value)));
    }

    static constexpr std::size_t inlineSlots = 96;

    std::shared_ptr<const void> m_description; // what the objects' types belong to
    Pool<Object, 8> m_objects;
    Pool<Stream, 6> m_streams;
    Pool<QString, 8> m_strings;
    Pool<QByteArray, 4> m_bytes;
    Pool<std::vector<Value>, 4> m_arrays;
    alignas(Value) unsigned char m_slotSpace[inlineSlots * sizeof(Value)];
    Value *const m_slots = reinterpret_cast<Value *>(m_slotSpace);
    bool m_slotsHoldData = false;
    std::size_t m_slotsUsed = 0;
    std::vector<std::pair<Value *, std::size_t>> m_moreSlots;
};

} // namespace Mission

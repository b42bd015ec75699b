// SPDX-License-Identifier: GPL-3.0-or-later
// A Kaitai Struct interpreter: a description (.ksy) loaded at run time with the files it
// imports, checked before any frame is read, then frames parsed into a tree of values.
#pragma once

#include "value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace Mission {

struct FileDef;
struct TypeDef;

// A mistake in a description: where it is, and what.
struct LoadError
{
    QString file;
    int line = 0; // 1-based; 0 where the file itself is at fault
    QString key; // the key's path, as /seq/2/size
    QString message;
    QString text() const; // "FILE:LINE: KEY: message"
};

class Description : public std::enable_shared_from_this<Description>
{
public:
    // Loads the description at path and its imports; nullptr with *error on a mistake.
    static std::shared_ptr<const Description> load(const QString &path, LoadError *error);
    // The same from text, as if read from path (imports are looked for beside it).
    static std::shared_ptr<const Description> fromYaml(const QByteArray &yaml, const QString &path,
                                                       LoadError *error);

    ~Description();
    const TypeDef &root() const { return *m_root; }
    const QString &id() const;
    // The top-level doc text, where the mission's field list is written.
    const QString &doc() const { return m_doc; }
    // The SHA-256 of the text of the description and of each file it imports, in the
    // order they were read: what says the files changed since.
    const QByteArray &fileHash() const { return m_fileHash; }

private:
    Description();
    friend class Loader;
    std::vector<std::unique_ptr<FileDef>> m_files;
    const TypeDef *m_root = nullptr;
    QString m_doc;
    QByteArray m_fileHash;
};

// Parses one frame; a failure is kept in the tree as "_error" where it happened. The
// tree's objects keep the description alive.
Value parse(const Description &description, QByteArrayView bytes);

} // namespace Mission

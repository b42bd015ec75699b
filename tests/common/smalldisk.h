// SPDX-License-Identifier: GPL-3.0-or-later
// A real full disk: a small tmpfs mounted on a new folder for one test, unmounted when the
// SmallDisk goes. Mounting needs root; where it is refused, isMounted() is false and the
// test skips (the file size limit cases stand in).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class SmallDisk
{
public:
    // `size` as tmpfs takes it: "64k", "640k", "64m".
    SmallDisk(const QString &folder, const QByteArray &size) : m_path(QFile::encodeName(folder))
    {
        m_mounted = QDir().mkpath(folder)
            && mount("tmpfs", m_path.constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    // More (or less) room, keeping what the disk holds.
    bool resize(const QByteArray &size)
    {
        return m_mounted
            && mount("tmpfs", m_path.constData(), "tmpfs", MS_REMOUNT, ("size=" + size).constData())
            == 0;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

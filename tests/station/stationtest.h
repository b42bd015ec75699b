// SPDX-License-Identifier: GPL-3.0-or-later
// What the station's window tests set up alike: settings kept in a folder of the test's own
// (no test reads or writes the user's, and each starts from none), the sample frame heard
// at a given time, and a window shown at a size.
#pragma once

#include "decodedframe.h"
#include "framefixtures.h"

#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace stationtest {

// The test's own folder, holding the windows' settings as INI files.
class Settings
{
public:
    // From initTestCase(): false if the folder could not be made.
    bool init()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!m_dir.isValid())
            return false;
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
        return true;
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The sample frame, heard at `receptionMs`.
inline RawFrame sampleFrame(qint64 receptionMs)
{
    RawFrame raw;
    raw.text = fixtures::windowText(fixtures::sampleAx25());
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = receptionMs;
    return raw;
}

// Shown at `size` (at the size it comes with when invalid).
inline void showAt(QWidget &window, const QSize &size = QSize())
{
    if (size.isValid())
        window.resize(size);
    window.show();
}

} // namespace stationtest

// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry frame layout.
#include "framelayout.h"

namespace FrameLayout {

const char *componentName(Component component)
{
    return component == Component::LM124 ? "LM124" : "LM139";
}

const char *componentColumnName(Component component)
{
    return component == Component::LM124 ? "lm124" : "lm139";
}

const char *statisticName(Statistic statistic)
{
    static constexpr const char *names[statisticCount] = {"temperature", "mean", "stddev"};
    return names[int(statistic)];
}

const char *statisticJournalName(Statistic statistic)
{
    static constexpr const char *names[statisticCount] = {"valeur", "moyenne", "ecartype"};
    return names[int(statistic)];
}

const char *keyName(Key key)
{
    static constexpr const char *names[keyCount] = {"iccp", "iccm", "iinp", "iinm", "vsh1", "vsh2",
                                                    "vsh3", "vsh4", "vsl1", "vsl2", "vsl3", "vsl4"};
    return names[int(key)];
}

QByteArrayView typeLetter(FrameType type)
{
    switch (type) {
    case FrameType::A:
        return "A";
    case FrameType::B:
        return "B";
    case FrameType::C:
        return "C";
    case FrameType::Unknown:
        break;
    }
    return "Erreur";
}

QByteArray ax25Bytes(const QByteArray &frameText)
{
    QByteArray bytes = QByteArray::fromHex(frameText);
    const QByteArrayView prefix(reinterpret_cast<const char *>(kissPrefixBytes), kissPrefix.bytes);
    if (bytes.startsWith(prefix))
        bytes.remove(0, prefix.size());
    if (!bytes.isEmpty() && quint8(bytes.back()) == kissClosingByte)
        bytes.chop(1);
    return bytes;
}

} // namespace FrameLayout

qsizetype octetsTotal(QByteArrayView trame)
{
    return trame.size() / 2;
}

qsizetype octetsDonnees(QByteArrayView trame)
{
    return octetsTotal(trame) - FrameLayout::framingBytes;
}

Measurements readMeasurements(QByteArrayView trame)
{
    using namespace FrameLayout;
    Measurements m;
    for (int t = 0; t < temperatureCount; ++t)
        m.temperatures[t] = convTemperature(trame, temperatureOffset(t));
    for (int b = 0; b < blockCount; ++b) {
        for (int w = 0; w < wordsPerBlock; ++w) {
            const BlockWord &word = blockWords[w];
            m.values[b][int(word.component)][int(word.key)]
                = word.codec[b](trame, blockWordOffset(b, w));
        }
    }
    return m;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a Kaitai Struct description (any bytes) loaded; where it loads, a few
// frames parsed with it. Neither may crash or hang; a failed load says where; the tree
// is valid JSON and the same on a second parse.
#include "fuzzcheck.h"
#include "mission.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray yaml(reinterpret_cast<const char *>(data), qsizetype(size));
    Mission::LoadError error;
    const auto d = Mission::Description::fromYaml(yaml, QStringLiteral("fuzz.ksy"), &error);
    if (!d) {
        FUZZ_CHECK(!error.message.isEmpty() && !error.key.isEmpty(), "load error without text");
        return 0;
    }
    QByteArray frame;
    for (int i = 0; i < 48; ++i)
        frame += char(i * 29 + 3);
    for (const QByteArray &bytes : {QByteArray(), frame.left(5), frame}) {
        const QByteArray json = Mission::dumpJson(Mission::parse(*d, bytes));
        QJsonParseError jsonError;
        QJsonDocument::fromJson(json, &jsonError);
        FUZZ_CHECK(jsonError.error == QJsonParseError::NoError, "not JSON: %s", json.constData());
        FUZZ_CHECK(Mission::dumpJson(Mission::parse(*d, bytes)) == json, "not deterministic");
    }
    return 0;
}

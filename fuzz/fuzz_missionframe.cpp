// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: frames (any bytes) through fixed Kaitai Struct descriptions, the first
// byte choosing one. No frame may crash or hang the interpreter; the tree is valid JSON.
#include "fuzzcheck.h"
#include "mission.h"

#include <QJsonDocument>

#include <vector>

namespace {

// Between them, every way of reading: bit fields in both orders, strings, switches,
// repeats, substreams, positioned instances, parameters, processes, recursion.
const char *const descriptions[] = {
    R"(meta: {id: bits, bit-endian: le}
seq:
  - {id: a, type: b3}
  - {id: b, type: b13be}
  - {id: c, type: b64}
  - {id: d, type: b1, repeat: eos}
)",
    R"(meta: {id: strings, encoding: UTF-8, endian: be}
seq:
  - {id: n, type: u1}
  - {id: s, type: str, size: n % 8, pad-right: 0x20}
  - {id: z, type: strz}
  - {id: t, type: str, terminator: 0x2c, include: true, eos-error: false}
  - {id: u, type: str, encoding: UTF-16LE, size: 4}
instances:
  len: {value: 's.length + z.reverse.length'}
  num: {value: 'z.to_i(16)'}
)",
    R"(meta: {id: switches, endian: le}
enums:
  kind: {1: one, 2: two}
seq:
  - {id: k, type: u1, enum: kind}
  - id: body
    type:
      switch-on: k
      cases:
        'kind::one': one_body
        'kind::two': 'sized(k.to_i)'
        _: u4
  - {id: rest, type: item, repeat: until, repeat-until: '_.v == 0 or _io.eof'}
types:
  one_body:
    seq:
      - {id: len, type: u1}
      - {id: inner, type: one_body, size: len, if: len > 2}
  sized:
    params: [{id: n, type: u1}]
    seq: [{id: data, size: n, process: xor(0x5a)}]
  item:
    seq: [{id: v, type: s2}]
    instances:
      half: {value: 'v / 2 + v % 3'}
      up: {value: '_parent.k == kind::one ? _root.rest.size : -1'}
)",
    R"(meta: {id: instances, endian: be}
seq:
  - {id: off, type: u1}
  - {id: count, type: u1}
  - {id: packed, size: count % 16, process: zlib}
instances:
  at: {pos: off, type: u2}
  many: {pos: off / 2, type: u1, repeat: expr, repeat-expr: count}
  sub: {pos: 0, size: off, type: instances}
  ratio: {value: 'at * 1.5 / (count - 3)'}
  bad: {value: 'count / (off - off)'}
)",
};

std::vector<std::shared_ptr<const Mission::Description>> load()
{
    std::vector<std::shared_ptr<const Mission::Description>> out;
    for (const char *text : descriptions) {
        Mission::LoadError error;
        auto d = Mission::Description::fromYaml(text, QStringLiteral("fuzz.ksy"), &error);
        FUZZ_CHECK(d, "%s", qPrintable(error.text()));
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto all = load();
    if (size == 0)
        return 0;
    const auto &d = all[data[0] % all.size()];
    const QByteArrayView frame(data + 1, qsizetype(size - 1));
    const QByteArray json = Mission::dumpJson(Mission::parse(*d, frame));
    QJsonParseError jsonError;
    QJsonDocument::fromJson(json, &jsonError);
    FUZZ_CHECK(jsonError.error == QJsonParseError::NoError, "not JSON: %s", json.constData());
    return 0;
}

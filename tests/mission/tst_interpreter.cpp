// SPDX-License-Identifier: GPL-3.0-or-later
// The interpreter: small descriptions, one per feature and per edge, each with frames and
// the tree they give; frames that must end in an error, not a hang.
#include "mission.h"

#include <QTest>

using namespace Mission;

class TestInterpreter : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void hostileFramesEnd_data();
    void hostileFramesEnd();
};

void TestInterpreter::parse_data()
{
    QTest::addColumn<QByteArray>("ksy");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("tree");

    const QByteArray integers = R"(
meta: {id: t, endian: le}
seq:
  - {id: a, type: u2}
  - {id: b, type: u2be}
  - {id: c, type: s1}
  - {id: d, type: s4}
)";
    QTest::newRow("integers, both byte orders, signed")
        << integers << QByteArray("01020102fffeffffff")
        << QByteArray(R"({"a":513,"b":258,"c":-1,"d":-2})");

    const QByteArray wide = R"(
meta: {id: t}
seq:
  - {id: u, type: u8be}
  - {id: s, type: s8le}
instances:
  half: {value: 'u / 2'}
  top: {value: 'u > 0x7fffffffffffffff'}
)";
    QTest::newRow("u8 above 2^63 stays exact")
        << wide << QByteArray("fffffffffffffffeffffffffffffffff")
        << QByteArray(R"({"u":18446744073709551614,"s":-1,"half":9223372036854775807,"top":true})");

    const QByteArray bitsBe = R"(
meta: {id: t}
seq:
  - {id: a, type: b3}
  - {id: b, type: b7}
  - {id: c, type: b6}
)";
    QTest::newRow("bit fields big-endian across a byte boundary")
        << bitsBe << QByteArray("b375") << QByteArray(R"({"a":5,"b":77,"c":53})");

    const QByteArray bitsLe = R"(
meta: {id: t, bit-endian: le}
seq:
  - {id: a, type: b3}
  - {id: b, type: b7}
  - {id: c, type: b6}
)";
    QTest::newRow("bit fields little-endian across a byte boundary")
        << bitsLe << QByteArray("b375") << QByteArray(R"({"a":3,"b":54,"c":29})");

    const QByteArray bitsMixed = R"(
meta: {id: t}
seq:
  - {id: f, type: b1}
  - {id: g, type: b1}
  - {id: h, type: b2}
  - {id: n, type: u1}
  - {id: w, type: b12le}
  - {id: pad, type: b4le}
  - {id: big, type: b64}
)";
    QTest::newRow("b1 as booleans, a byte read realigns, b64")
        << bitsMixed << QByteArray("8005ab0dffffffffffffffff")
        << QByteArray(
               R"({"f":true,"g":false,"h":0,"n":5,"w":3499,"pad":0,"big":18446744073709551615})");

    QTest::newRow("b64 after b4 spans nine bytes, big-endian")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: b4}\n  - {id: b, type: b64}\n"
                      "  - {id: c, type: b4}\n")
        << QByteArray("5fedcba98765432101")
        << QByteArray(R"({"a":5,"b":18364758544493064720,"c":1})");
    QTest::newRow("b64 after b4 spans nine bytes, little-endian")
        << QByteArray("meta: {id: t, bit-endian: le}\nseq:\n  - {id: a, type: b4}\n"
                      "  - {id: b, type: b64}\n  - {id: c, type: b4}\n")
        << QByteArray("5fedcba98765432101")
        << QByteArray(R"({"a":15,"b":1302725945859030741,"c":0})");
    QTest::newRow("bit fields repeated to the end of the stream")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: b1, repeat: eos}\n")
        << QByteArray("f0") << QByteArray(R"({"a":[true,true,true,true,false,false,false,false]})");

    const QByteArray signedBits = R"(
meta: {id: t}
seq:
  - {id: raw, type: b12}
instances:
  value: {value: '(raw ^ 0x800) - 0x800'}
)";
    QTest::newRow("signed bit field, negative")
        << signedBits << QByteArray("fff0") << QByteArray(R"({"raw":4095,"value":-1})");
    QTest::newRow("signed bit field, positive")
        << signedBits << QByteArray("7ff0") << QByteArray(R"({"raw":2047,"value":2047})");

    const QByteArray strings = R"(
meta: {id: t, encoding: UTF-8}
seq:
  - {id: a, type: str, size: 4, pad-right: 0x20}
  - {id: b, type: strz}
  - {id: c, type: str, terminator: 0x2c, include: true}
  - {id: d, type: str, terminator: 0x2c, consume: false}
  - {id: e, type: u1}
  - {id: f, type: str, size-eos: true}
)";
    QTest::newRow("strings: pad-right, strz, include, consume, size-eos")
        << strings << QByteArray("61622020636400652c662cc3a9")
        << QByteArray(R"({"a":"ab","b":"cd","c":"e,","d":"f","e":44,"f":"é"})");

    const QByteArray encodings = R"(
meta: {id: t}
seq:
  - {id: ascii, type: str, size: 2, encoding: ASCII}
  - {id: latin, type: str, size: 2, encoding: ISO-8859-1}
  - {id: utf16, type: str, size: 4, encoding: UTF-16BE}
  - {id: raw, size: 1}
  - {id: win, type: str, size: 1, encoding: windows-1252}
instances:
  text: {value: 'raw.to_s("UTF-8")'}
)";
    // ASCII and ISO-8859-1 one code point a byte; windows-1252 has its own characters at 0x80
    // to 0x9f.
    QTest::newRow("encodings")
        << encodings << QByteArray("80e980e9004e00e94180")
        << QByteArray("{\"ascii\":\"\xc2\x80\xc3\xa9\",\"latin\":\"\xc2\x80\xc3\xa9\","
                      "\"utf16\":\"N\xc3\xa9\",\"raw\":\"41\",\"win\":\"\xe2\x82\xac\","
                      "\"text\":\"A\"}");

    const QByteArray magic = R"(
meta: {id: t}
seq:
  - {id: magic, contents: [0xca, 0xfe]}
  - {id: rest, size-eos: true}
)";
    QTest::newRow("contents, then size-eos")
        << magic << QByteArray("cafe0102") << QByteArray(R"({"magic":"cafe","rest":"0102"})");
    QTest::newRow("contents that differ")
        << magic << QByteArray("cafd")
        << QByteArray(R"({"magic":"cafd","_error":"unexpected contents cafd at byte 2"})");

    const QByteArray wideStrz = R"(
meta: {id: t}
seq:
  - {id: a, type: u1}
  - {id: le, type: strz, encoding: UTF-16LE}
  - {id: be, type: strz, encoding: UTF-16BE, size: 6}
  - {id: after, type: u1}
)";
    // The terminator is one whole code unit, at an even offset from where the string starts.
    QTest::newRow("UTF-16 strz ends at an aligned two-byte terminator")
        << wideStrz << QByteArray("0741000001000000420000ffff05")
        << QByteArray(R"({"a":7,"le":"AĀ","be":"B","after":5})");

    const QByteArray badText = R"(
meta: {id: t}
seq:
  - {id: u8, type: str, size: 5, encoding: UTF-8}
  - {id: u16, type: str, size: 7, encoding: UTF-16LE}
)";
    // One U+FFFD per maximal bad sequence (ed 95 lacks its last byte; c0 and ff are never
    // UTF-8); a surrogate without its partner and an odd last byte are one each.
    QTest::newRow("bad UTF-8 and UTF-16 become U+FFFD, one per bad sequence")
        << badText
        << QByteArray("ed952dc0ff"
                      "00d84100dcdc41")
        << QByteArray("{\"u8\":\"\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd\","
                      "\"u16\":\"\xef\xbf\xbd"
                      "A\xef\xbf\xbd\xef\xbf\xbd\"}");

    const QByteArray enums = R"(
meta: {id: t}
enums:
  kind: {1: alpha, 2: beta}
seq:
  - {id: k, type: u1, enum: kind}
  - {id: k2, type: u1, enum: kind}
instances:
  is_beta: {value: 'k2 == kind::beta'}
  number: {value: 'k.to_i + 10'}
)";
    QTest::newRow("enums: a name, a number without one")
        << enums << QByteArray("0107")
        << QByteArray(R"({"k":"alpha","k2":7,"is_beta":false,"number":11})");

    const QByteArray switchEnum = R"(
meta: {id: t}
enums:
  kind: {1: num, 2: text}
seq:
  - {id: k, type: u1, enum: kind}
  - id: body
    type:
      switch-on: k
      cases:
        'kind::num': num_body
        'kind::text': text_body
types:
  num_body:
    seq: [{id: n, type: u1}]
  text_body:
    seq: [{id: s, type: str, size: 2, encoding: ASCII}]
)";
    QTest::newRow("switch-on an enum, first case")
        << switchEnum << QByteArray("0105") << QByteArray(R"({"k":"num","body":{"n":5}})");
    QTest::newRow("switch-on an enum, second case")
        << switchEnum << QByteArray("026869") << QByteArray(R"({"k":"text","body":{"s":"hi"}})");
    QTest::newRow("switch-on an enum, no case")
        << switchEnum << QByteArray("03") << QByteArray(R"({"k":3})");

    const QByteArray switchString = R"(
meta: {id: t, encoding: ASCII}
seq:
  - {id: tag, type: str, size: 2}
  - id: v
    type:
      switch-on: tag
      cases:
        '"ab"': u1
        _: u2be
)";
    QTest::newRow("switch-on a string")
        << switchString << QByteArray("616205") << QByteArray(R"({"tag":"ab","v":5})");
    QTest::newRow("switch-on a string, default")
        << switchString << QByteArray("78790102") << QByteArray(R"({"tag":"xy","v":258})");

    const QByteArray until = R"(
meta: {id: t}
seq:
  - {id: items, type: u1, repeat: until, repeat-until: '_ == 0'}
  - {id: after, type: u1}
)";
    QTest::newRow("repeat-until keeps the last element")
        << until << QByteArray("01020009") << QByteArray(R"({"items":[1,2,0],"after":9})");
    QTest::newRow("repeat-until never true")
        << until << QByteArray("0102")
        << QByteArray(R"({"items":[1,2],"_error":"end of stream reading 1 bytes at byte 2"})");

    const QByteArray repeats = R"(
meta: {id: t}
seq:
  - {id: n, type: u1}
  - {id: pairs, type: pair, repeat: expr, repeat-expr: n}
  - {id: tail, type: u1, repeat: eos}
types:
  pair:
    seq: [{id: a, type: u1}, {id: b, type: u1}]
)";
    QTest::newRow("repeat expr of a user type, then eos")
        << repeats << QByteArray("02010203040506")
        << QByteArray(R"({"n":2,"pairs":[{"a":1,"b":2},{"a":3,"b":4}],"tail":[5,6]})");

    const QByteArray substream = R"(
meta: {id: t}
seq:
  - {id: len, type: u1}
  - {id: body, type: inner, size: len}
  - {id: trailer, type: u1}
types:
  inner:
    seq:
      - {id: x, type: u1}
      - {id: rest, size-eos: true}
    instances:
      sz: {value: '_io.size'}
)";
    QTest::newRow("size-eos in a substream")
        << substream << QByteArray("03aabbcc77")
        << QByteArray(R"({"len":3,"body":{"x":170,"rest":"bbcc","sz":3},"trailer":119})");

    const QByteArray positioned = R"(
meta: {id: t}
seq:
  - {id: off, type: u1}
instances:
  at: {pos: off, type: u2be}
  after: {value: '_io.pos'}
  far: {pos: 100, type: u1}
  twice: {pos: off, type: u1, repeat: expr, repeat-expr: 2}
)";
    QTest::newRow("pos instances, the position restored, one out of the frame")
        << positioned << QByteArray("02ff1234")
        << QByteArray(R"({"off":2,"at":4660,"after":1,"twice":[18,52]})");

    const QByteArray parents = R"(
meta: {id: t}
seq:
  - {id: scale, type: u1}
  - {id: outer, type: mid}
types:
  mid:
    seq: [{id: inner, type: leaf}]
    types:
      leaf:
        seq: [{id: raw, type: u1}]
        instances:
          scaled: {value: 'raw * _parent._parent.scale'}
          via_root: {value: '_root.scale + 1'}
)";
    QTest::newRow("_parent chains and _root")
        << parents << QByteArray("0305")
        << QByteArray(R"({"scale":3,"outer":{"inner":{"raw":5,"scaled":15,"via_root":4}}})");

    const QByteArray division = R"(
meta: {id: t}
seq:
  - {id: a, type: s1}
instances:
  q: {value: 'a / 4'}
  m: {value: 'a % 4'}
  qc: {value: '-7 / 2'}
  mc: {value: '-7 % 2'}
  f: {value: 'a / 4.0'}
  p: {value: '7 / -2'}
  zero: {value: 'a / 0'}
)";
    QTest::newRow("integer division and modulo of negatives, by zero left out")
        << division << QByteArray("f9")
        << QByteArray(R"({"a":-7,"q":-2,"m":1,"qc":-4,"mc":1,"f":-1.75,"p":-4})");
    QTest::newRow("a negative number shifted left stays signed")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: s1}\ninstances:\n"
                      "  l: {value: 'a << 2'}\n  c: {value: '-3 << 2'}\n")
        << QByteArray("f9") << QByteArray(R"({"a":-7,"l":-28,"c":-12})");
    QTest::newRow("modulo by a negative divisor is an error, left out")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: s1}\ninstances:\n"
                      "  m: {value: 'a % -4'}\n  n: {value: '7 % -3'}\n  k: {value: 'a % 3'}\n")
        << QByteArray("f9") << QByteArray(R"({"a":-7,"k":2})");

    const QByteArray floats = R"(
meta: {id: t}
seq:
  - {id: a, type: f4be}
  - {id: b, type: f8le}
  - {id: c, type: f4be}
  - {id: d, type: f4be}
instances:
  sum: {value: 'a + 1'}
)";
    QTest::newRow("floats written as the shortest text")
        << floats << QByteArray("3f8000009a9999999999b93f3dcccccd7fc00000")
        << QByteArray(R"({"a":1,"b":0.1,"c":0.10000000149011612,"d":null,"sum":2})");

    const QByteArray expressions = R"(
meta: {id: t, encoding: ASCII}
seq:
  - {id: s, type: str, size: 3}
  - {id: v, type: u1}
instances:
  len: {value: 's.length'}
  rev: {value: 's.reverse'}
  sub: {value: 's.substring(1, 3)'}
  clamped: {value: 's.substring(5, 2)'}
  num: {value: 's.to_i'}
  hex: {value: '"ff".to_i(16)'}
  txt: {value: 'v.to_s'}
  bits: {value: '(v >> 4) & 0x0f | 1 << 8'}
  tern: {value: 'v > 100 ? "big" : "small"'}
  neg: {value: '~v'}
  logic: {value: 'not (v == 1) and (v < 0 or true)'}
  cat: {value: 's + "!"'}
  cast: {value: 'v.as<u1> * 2'}
)";
    QTest::newRow("operators and string methods")
        << expressions << QByteArray("313233a5")
        << QByteArray(
               R"({"s":"123","v":165,"len":3,"rev":"321","sub":"23","clamped":"3","num":123,)"
               R"("hex":255,"txt":"165","bits":266,"tern":"big","neg":-166,)"
               R"("logic":true,"cat":"123!","cast":330})");

    const QByteArray arrays = R"(
meta: {id: t}
seq:
  - {id: xs, type: u1, repeat: expr, repeat-expr: 4}
  - {id: raw, size: 3}
instances:
  first: {value: 'xs.first'}
  last: {value: 'xs.last'}
  min: {value: 'xs.min'}
  max: {value: 'xs.max'}
  size: {value: 'xs.size'}
  rmax: {value: 'raw.max'}
  rlen: {value: 'raw.length'}
  idx: {value: 'xs[2]'}
  eq: {value: 'raw == [1, 2, 3]'}
  byte: {value: 'raw[1]'}
)";
    QTest::newRow("array and bytes methods")
        << arrays << QByteArray("05020903010203")
        << QByteArray(R"({"xs":[5,2,9,3],"raw":"010203","first":5,"last":3,"min":2,)"
                      R"("max":9,"size":4,"rmax":3,"rlen":3,"idx":9,"eq":true,"byte":2})");

    const QByteArray processes = R"(
meta: {id: t}
seq:
  - {id: x, size: 2, process: xor(0xff)}
  - {id: r, size: 1, process: rol(1)}
  - {id: k, size: 2, process: 'xor([0x01, 0x02])'}
  - {id: z, size-eos: true, process: zlib}
)";
    QTest::newRow("process xor, rol, zlib")
        << processes << QByteArray("00f081030c789ccbc80400013b00d2")
        << QByteArray(R"({"x":"ff0f","r":"03","k":"020e","z":"6869"})");
    QTest::newRow("process zlib on bad data")
        << processes << QByteArray("00f08103030001")
        << QByteArray(
               R"({"x":"ff0f","r":"03","k":"0201","_error":"zlib: bad compressed data at byte 7"})");

    const QByteArray params = R"(
meta: {id: t}
seq:
  - {id: n, type: u1}
  - {id: body, type: 'sized(n, 7)'}
types:
  sized:
    params:
      - {id: count, type: u1}
      - {id: extra, type: u1}
    seq:
      - {id: data, size: count}
    instances:
      plus: {value: 'count + extra'}
)";
    QTest::newRow("params") << params << QByteArray("02abcd")
                            << QByteArray(R"({"n":2,"body":{"data":"abcd","plus":9}})");

    const QByteArray conditional = R"(
meta: {id: t}
seq:
  - {id: flag, type: u1}
  - {id: opt, type: u1, if: flag == 1}
  - {id: end, type: u1}
instances:
  ok: {value: 'end + 1'}
  uses_opt: {value: 'opt + 1'}
)";
    QTest::newRow("if false is left out, and what uses it")
        << conditional << QByteArray("0007") << QByteArray(R"({"flag":0,"end":7,"ok":8})");
    QTest::newRow("if true") << conditional << QByteArray("010207")
                             << QByteArray(R"({"flag":1,"opt":2,"end":7,"ok":8,"uses_opt":3})");

    const QByteArray valid = R"(
meta: {id: t}
seq:
  - {id: a, type: u1, valid: 5}
  - {id: b, type: u1, valid: {min: 1, max: 3}}
  - {id: c, type: u1, valid: {any-of: [7, 8]}}
  - {id: d, type: u1, valid: {expr: '_ % 2 == 0'}}
)";
    const QByteArray absent = R"(
meta: {id: t}
seq:
  - {id: flag, type: u1}
  - {id: opt, type: u1, if: flag == 1}
  - {id: h, type: hdr}
  - {id: more, type: u1, if: opt == 2}
  - {id: other, type: u1, if: h.x != 3 and opt != 2}
types:
  hdr:
    seq: [{id: x, type: u1, if: _parent.flag == 1}]
instances:
  sum: {value: 'opt + 1'}
)";
    // As the readers' null: equal to nothing but another absent value; any other use fails.
    QTest::newRow("an absent field compares unequal to a value")
        << absent << QByteArray("0009") << QByteArray(R"({"flag":0,"h":{},"other":9})");

    QTest::newRow("valid") << valid << QByteArray("05020804")
                           << QByteArray(R"({"a":5,"b":2,"c":8,"d":4})");
    QTest::newRow("valid max broken")
        << valid << QByteArray("0504")
        << QByteArray(R"({"a":5,"b":4,"_error":"'b' not valid (max) at byte 2"})");
    QTest::newRow("valid expr broken")
        << valid << QByteArray("05020703")
        << QByteArray(R"({"a":5,"b":2,"c":7,"d":3,"_error":"'d' not valid (expr) at byte 4"})");
    QTest::newRow("valid broken in a repeat keeps the element")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: xs, type: u1, repeat: eos, valid: {max: 5}}\n")
        << QByteArray("0109")
        << QByteArray(R"({"xs":[1,9],"_error":"'xs' not valid (max) at byte 2"})");

    const QByteArray nested = R"(
meta: {id: t}
seq:
  - {id: hdr, type: h}
  - {id: more, type: u1}
types:
  h:
    seq: [{id: a, type: u1}, {id: b, type: u2be}]
    instances:
      never: {value: 'a'}
instances:
  top: {value: '1'}
)";
    QTest::newRow("a failure inside a nested type, where it happened")
        << nested << QByteArray("0102")
        << QByteArray(R"({"hdr":{"a":1,"_error":"end of stream reading 2 bytes at byte 1"}})");

    const QByteArray inherited = R"(
meta: {id: t, endian: le, encoding: ASCII, bit-endian: le}
seq:
  - {id: outer, type: mid}
types:
  mid:
    seq: [{id: inner, type: leaf}]
    types:
      leaf:
        seq:
          - {id: w, type: u2}
          - {id: s, type: str, size: 1}
          - {id: b, type: b4}
)";
    QTest::newRow("nested types take their outer type's byte order, encoding, bit order")
        << inherited << QByteArray("010241f1")
        << QByteArray(R"({"outer":{"inner":{"w":513,"s":"A","b":1}}})");

    const QByteArray endianSwitch = R"(
meta: {id: t}
seq:
  - {id: order, type: u1}
  - {id: body, type: b}
types:
  b:
    meta:
      endian:
        switch-on: _parent.order
        cases: {0: le, 1: be}
    seq: [{id: v, type: u2}]
)";
    QTest::newRow("switch-on endian, le")
        << endianSwitch << QByteArray("000102") << QByteArray(R"({"order":0,"body":{"v":513}})");
    QTest::newRow("switch-on endian, be")
        << endianSwitch << QByteArray("010102") << QByteArray(R"({"order":1,"body":{"v":258}})");

    const QByteArray index = R"(
meta: {id: t}
seq:
  - {id: xs, type: item(_index), repeat: eos}
types:
  item:
    params: [{id: i, type: u1}]
    seq: [{id: v, type: u1}]
    instances:
      tagged: {value: 'i * 10 + v'}
      last: {value: '_io.eof'}
)";
    // Instances are computed once the frame is read, as a lazy reader computes them when
    // the tree is written: _io.eof is true by then.
    QTest::newRow("_index as an argument, _io.eof")
        << index << QByteArray("0102")
        << QByteArray(R"({"xs":[{"v":1,"tagged":1,"last":true},{"v":2,"tagged":12,"last":true}]})");

    const QByteArray cycle = R"(
meta: {id: t}
seq:
  - {id: a, type: u1}
instances:
  x: {value: 'y + 1'}
  y: {value: 'x + 1'}
  me: {value: '_root'}
)";
    QTest::newRow("instances that depend on each other are left out")
        << cycle << QByteArray("01") << QByteArray(R"({"a":1,"me":null})");

    const QByteArray recursive = R"(
meta: {id: t}
seq:
  - {id: next, type: t}
)";
    QTest::newRow("a type that contains itself ends")
        << recursive << QByteArray("")
        << QByteArray(R"({"_error":"end of stream reading 1 bytes at byte 0"})").left(0)
            + QByteArray("RECURSION");
}

void TestInterpreter::parse()
{
    QFETCH(QByteArray, ksy);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, tree);
    LoadError error;
    const auto d = Description::fromYaml(ksy, QStringLiteral("inline.ksy"), &error);
    QVERIFY2(d, qPrintable(error.text()));
    const QByteArray json = dumpJson(Mission::parse(*d, QByteArray::fromHex(hex)));
    if (tree == "RECURSION") {
        QVERIFY(json.contains("nested too deeply"));
        return;
    }
    QCOMPARE(json, tree);
}

void TestInterpreter::hostileFramesEnd_data()
{
    QTest::addColumn<QByteArray>("ksy");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("repeat eos of nothing")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, size: 0, repeat: eos}\n")
        << QByteArray("01");
    QTest::newRow("a huge repeat count")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, size: 0, repeat: expr, repeat-expr: "
                      "0x7fffffffffffffff}\n")
        << QByteArray("");
    QTest::newRow("a huge size") << QByteArray(
        "meta: {id: t}\nseq:\n  - {id: a, size: 0x7fffffffffffffff}\n")
                                 << QByteArray("00");
}

void TestInterpreter::hostileFramesEnd()
{
    QFETCH(QByteArray, ksy);
    QFETCH(QByteArray, hex);
    LoadError error;
    const auto d = Description::fromYaml(ksy, QStringLiteral("inline.ksy"), &error);
    QVERIFY2(d, qPrintable(error.text()));
    QVERIFY(dumpJson(Mission::parse(*d, QByteArray::fromHex(hex))).contains("_error"));
}

QTEST_GUILESS_MAIN(TestInterpreter)
#include "tst_interpreter.moc"

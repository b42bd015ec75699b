meta: {id: t, encoding: ASCII}
seq:
  - {id: s, type: str, size: 3}
  - {id: v, type: u1}
instances:
  len: {value: 's.length'}
  rev: {value: 's.reverse'}
  sub: {value: 's.substring(1, 3)'}
  num: {value: 's.to_i'}
  hex: {value: '"ff".to_i(16)'}
  txt: {value: 'v.to_s'}
  bits: {value: '(v >> 4) & 0x0f | 1 << 8'}
  tern: {value: 'v > 100 ? "big" : "small"'}
  neg: {value: '~v'}
  logic: {value: 'not (v == 1) and (v < 0 or true)'}
  cat: {value: 's + "!"'}
  cast: {value: 'v.as<u1> * 2'}

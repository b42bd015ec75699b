meta: {id: t, encoding: UTF-8}
seq:
  - {id: a, type: str, size: 4, pad-right: 0x20}
  - {id: b, type: strz}
  - {id: c, type: str, terminator: 0x2c, include: true}
  - {id: d, type: str, terminator: 0x2c, consume: false}
  - {id: e, type: u1}
  - {id: f, type: str, size-eos: true}

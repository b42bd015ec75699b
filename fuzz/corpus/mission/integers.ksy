meta: {id: t, endian: le}
seq:
  - {id: a, type: u2}
  - {id: b, type: u2be}
  - {id: c, type: s1}
  - {id: d, type: s4}

meta: {id: t}
seq:
  - {id: a, type: u1, valid: 5}
  - {id: b, type: u1, valid: {min: 1, max: 3}}
  - {id: c, type: u1, valid: {any-of: [7, 8]}}
  - {id: d, type: u1, valid: {expr: '_ % 2 == 0'}}

meta: {id: t}
seq:
  - {id: off, type: u1}
instances:
  at: {pos: off, type: u2be}
  after: {value: '_io.pos'}
  far: {pos: 100, type: u1}
  twice: {pos: off, type: u1, repeat: expr, repeat-expr: 2}

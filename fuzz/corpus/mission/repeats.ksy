meta: {id: t}
seq:
  - {id: n, type: u1}
  - {id: pairs, type: pair, repeat: expr, repeat-expr: n}
  - {id: tail, type: u1, repeat: eos}
types:
  pair:
    seq: [{id: a, type: u1}, {id: b, type: u1}]

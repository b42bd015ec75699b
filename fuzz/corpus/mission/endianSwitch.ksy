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

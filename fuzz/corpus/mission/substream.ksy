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

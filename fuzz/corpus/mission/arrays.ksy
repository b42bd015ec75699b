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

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

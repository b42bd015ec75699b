meta: {id: t}
seq:
  - {id: a, type: u1}
instances:
  x: {value: 'y + 1'}
  y: {value: 'x + 1'}
  me: {value: '_root'}

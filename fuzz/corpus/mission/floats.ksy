meta: {id: t}
seq:
  - {id: a, type: f4be}
  - {id: b, type: f8le}
  - {id: c, type: f4be}
  - {id: d, type: f4be}
instances:
  sum: {value: 'a + 1'}

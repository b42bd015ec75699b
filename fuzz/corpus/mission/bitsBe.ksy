meta: {id: t}
seq:
  - {id: a, type: b3}
  - {id: b, type: b7}
  - {id: c, type: b6}

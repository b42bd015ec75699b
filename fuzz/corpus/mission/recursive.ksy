meta: {id: t}
seq:
  - {id: next, type: t}

meta: {id: t}
seq:
  - {id: raw, type: b12}
instances:
  value: {value: '(raw ^ 0x800) - 0x800'}

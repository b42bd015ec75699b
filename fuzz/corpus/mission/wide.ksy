meta: {id: t}
seq:
  - {id: u, type: u8be}
  - {id: s, type: s8le}
instances:
  half: {value: 'u / 2'}
  top: {value: 'u > 0x7fffffffffffffff'}

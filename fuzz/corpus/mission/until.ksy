meta: {id: t}
seq:
  - {id: items, type: u1, repeat: until, repeat-until: '_ == 0'}
  - {id: after, type: u1}

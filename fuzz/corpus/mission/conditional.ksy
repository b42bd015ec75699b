meta: {id: t}
seq:
  - {id: flag, type: u1}
  - {id: opt, type: u1, if: flag == 1}
  - {id: end, type: u1}
instances:
  ok: {value: 'end + 1'}
  uses_opt: {value: 'opt + 1'}

meta: {id: t}
seq:
  - {id: hdr, type: h}
  - {id: more, type: u1}
types:
  h:
    seq: [{id: a, type: u1}, {id: b, type: u2be}]
    instances:
      never: {value: 'a'}
instances:
  top: {value: '1'}

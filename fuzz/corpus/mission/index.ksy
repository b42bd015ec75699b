meta: {id: t}
seq:
  - {id: xs, type: item(_index), repeat: eos}
types:
  item:
    params: [{id: i, type: u1}]
    seq: [{id: v, type: u1}]
    instances:
      tagged: {value: 'i * 10 + v'}
      last: {value: '_io.eof'}

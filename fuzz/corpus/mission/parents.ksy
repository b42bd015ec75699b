meta: {id: t}
seq:
  - {id: scale, type: u1}
  - {id: outer, type: mid}
types:
  mid:
    seq: [{id: inner, type: leaf}]
    types:
      leaf:
        seq: [{id: raw, type: u1}]
        instances:
          scaled: {value: 'raw * _parent._parent.scale'}
          via_root: {value: '_root.scale + 1'}

meta: {id: t}
enums:
  kind: {1: num, 2: text}
seq:
  - {id: k, type: u1, enum: kind}
  - id: body
    type:
      switch-on: k
      cases:
        'kind::num': num_body
        'kind::text': text_body
types:
  num_body:
    seq: [{id: n, type: u1}]
  text_body:
    seq: [{id: s, type: str, size: 2, encoding: ASCII}]

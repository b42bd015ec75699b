meta: {id: t}
enums:
  kind: {1: alpha, 2: beta}
seq:
  - {id: k, type: u1, enum: kind}
  - {id: k2, type: u1, enum: kind}
instances:
  is_beta: {value: 'k2 == kind::beta'}
  number: {value: 'k.to_i + 10'}

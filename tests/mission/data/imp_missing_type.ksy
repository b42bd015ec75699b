meta:
  id: imp_missing_type
seq:
  - id: b
    type: no_such_type

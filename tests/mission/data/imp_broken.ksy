meta:
  id: imp_broken
  imports:
    - imp_missing_type
seq:
  - id: a
    type: u1

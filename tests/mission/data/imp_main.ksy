meta:
  id: imp_main
  endian: be
  imports:
    - imp_common
seq:
  - id: head
    type: imp_common
  - id: kind
    type: u1
    enum: imp_common::colour

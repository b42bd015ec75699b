meta:
  id: imp_common
  endian: le
enums:
  colour:
    1: red
    2: green
seq:
  - id: word
    type: u2

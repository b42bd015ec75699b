# Imported by nested.ksy: a type and an enum of another file.
meta:
  id: units
  endian: be
seq:
  - id: raw
    type: s2
  - id: unit
    type: u1
    enum: unit
instances:
  scaled:
    value: raw * 10
enums:
  unit:
    1: volt
    2: ampere

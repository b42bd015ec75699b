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
  own_root_raw:
    value: _root.raw
    doc: an imported type's _root is its own top-level object
enums:
  unit:
    1: volt
    2: ampere

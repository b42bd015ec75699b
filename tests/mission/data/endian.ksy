# The byte order from meta, a nested type's own, and one switched on a field.
meta:
  id: endian
  endian: be
seq:
  - id: a
    type: u2
  - id: b
    type: s4
  - id: little
    type: little
  - id: order
    type: u1
  - id: sw
    type: switched
types:
  little:
    meta:
      endian: le
    seq:
      - id: c
        type: u2
      - id: d
        type: s2
  switched:
    meta:
      endian:
        switch-on: _parent.order
        cases:
          0: le
          _: be
    seq:
      - id: e
        type: u4

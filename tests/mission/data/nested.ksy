# Nested and imported types, params, _parent chains and _root.
meta:
  id: nested
  imports:
    - imports/units
seq:
  - id: scale
    type: u1
  - id: outer
    type: outer
  - id: reading
    type: units
  - id: unit_again
    type: u1
    enum: units::unit
  - id: sized
    type: with_params(scale, 2)
types:
  outer:
    seq:
      - id: o
        type: u1
      - id: middle
        type: middle
    types:
      middle:
        seq:
          - id: m
            type: u1
          - id: leaf
            type: leaf
        types:
          leaf:
            seq:
              - id: l
                type: u1
            instances:
              up_one:
                value: _parent.m
              up_two:
                value: _parent._parent.o
              up_three:
                value: _parent._parent._parent.scale
              from_root:
                value: _root.scale * l
              root_later:
                value: _root.unit_again
  with_params:
    params:
      - id: factor
        type: u1
      - id: count
        type: u2
    seq:
      - id: items
        type: u1
        repeat: expr
        repeat-expr: count
    instances:
      product:
        value: items[0] * factor

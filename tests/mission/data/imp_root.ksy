# An imported type's _root is its own top-level object, not the importing one.
meta:
  id: imp_root
  imports:
    - imports/units
seq:
  - id: raw
    type: u1
  - id: reading
    type: units

# Edges of the reference: a seq entry without an id, "ASCII" bytes past 0x7f (each byte
# its own code point, as ISO-8859-1), a UTF-16 strz (a two-byte terminator, aligned), a
# modulo by a negative number (an error, so not computed), a shift of a negative number.
meta:
  id: edges
seq:
  - type: u1
  - id: ascii
    type: str
    size: 2
    encoding: ASCII
  - id: wide_z
    type: strz
    encoding: UTF-16LE
  - id: after
    type: u1
instances:
  negative_modulo:
    value: after % -3
  shifted_left:
    value: -3 << 2

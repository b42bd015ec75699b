# Big-endian bit fields (the default) across byte boundaries, a signed field made from one,
# and the alignment to a byte that a byte-sized read makes.
meta:
  id: bits_be
seq:
  - id: flag
    type: b1
  - id: three
    type: b3
  - id: twelve
    type: b12
  - id: five
    type: b5
  - id: nine
    type: b9
  - id: two
    type: b2
  - id: after
    type: u1
  - id: odd
    type: b7
  - id: wide
    type: b20
  - id: tail
    type: b1
instances:
  five_signed:
    value: 'five >= 16 ? five - 32 : five'
  nine_signed:
    value: '(nine ^ 0x100) - 0x100'

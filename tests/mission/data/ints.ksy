# Every integer width and sign in both byte orders; the 64-bit ones also past 2^63.
meta:
  id: ints
  endian: le
seq:
  - id: u1v
    type: u1
  - id: s1v
    type: s1
  - id: u2l
    type: u2
  - id: u2b
    type: u2be
  - id: s2l
    type: s2le
  - id: s2b
    type: s2be
  - id: u4l
    type: u4
  - id: u4b
    type: u4be
  - id: s4l
    type: s4
  - id: s4b
    type: s4be
  - id: u8l
    type: u8
  - id: u8b
    type: u8be
  - id: s8l
    type: s8
  - id: s8b
    type: s8be

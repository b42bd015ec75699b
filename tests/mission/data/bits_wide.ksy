# Bit fields past 32 bits, in both bit orders (a type each), unaligned.
meta:
  id: bits_wide
seq:
  - id: be
    type: wide_be
  - id: le
    type: wide_le
types:
  wide_be:
    meta:
      bit-endian: be
    seq:
      - id: a
        type: b4
      - id: b
        type: b33
      - id: c
        type: b3
      - id: d
        type: b64
  wide_le:
    meta:
      bit-endian: le
    seq:
      - id: a
        type: b4
      - id: b
        type: b33
      - id: c
        type: b3
      - id: d
        type: b64

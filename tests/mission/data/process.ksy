# Processed data: xor with one key and with a key list, rotations, zlib, and a type read
# from processed bytes.
meta:
  id: process
seq:
  - id: xor_one
    size: 2
    process: xor(0x5a)
  - id: xor_many
    size: 3
    process: xor([0x01, 0x02])
  - id: rol3
    size: 2
    process: rol(3)
  - id: ror3
    size: 2
    process: ror(3)
  - id: inner
    size: 2
    process: xor(0xff)
    type: pair
  - id: packed_len
    type: u1
  - id: packed
    size: packed_len
    process: zlib
instances:
  packed_text:
    value: packed.to_s("UTF-8")
types:
  pair:
    seq:
      - id: a
        type: u1
      - id: b
        type: u1

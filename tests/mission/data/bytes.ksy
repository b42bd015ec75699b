# Byte arrays: magic contents (as a string and as a list), a fixed size, a size from a field,
# to the end of the stream, and the array methods on them.
meta:
  id: bytes
seq:
  - id: magic
    contents: QD
  - id: version
    contents: [0x01, 0x00]
  - id: fixed
    size: 3
  - id: len
    type: u1
  - id: counted
    size: len
  - id: rest
    size-eos: true
instances:
  first:
    value: counted.first
  last:
    value: counted.last
  smallest:
    value: counted.min
  largest:
    value: counted.max
  count:
    value: counted.size
  byte_at:
    value: fixed[1]
  same:
    value: fixed == rest
  as_text:
    value: fixed.to_s("ASCII")

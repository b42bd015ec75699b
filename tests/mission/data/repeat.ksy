# Repeats: to the end of the stream, a counted one, and until a condition on the element
# (the last one kept), with _index and the array methods.
meta:
  id: repeat
seq:
  - id: count
    type: u1
  - id: counted
    type: u1
    repeat: expr
    repeat-expr: count
  - id: records
    type: rec(_index)
    repeat: until
    repeat-until: _.kind == 0
  - id: until_byte
    type: u1
    repeat: until
    repeat-until: _ == 0xff or _io.eof
  - id: rest
    type: u2le
    repeat: eos
instances:
  first_counted:
    value: counted.first
  last_counted:
    value: counted.last
  min_counted:
    value: counted.min
  max_counted:
    value: counted.max
  size_counted:
    value: counted.size
  last_kind:
    value: records.last.kind
  last_position:
    value: records[records.size - 1].position
types:
  rec:
    params:
      - id: idx
        type: u4
    seq:
      - id: kind
        type: u1
    instances:
      position:
        value: idx * 10

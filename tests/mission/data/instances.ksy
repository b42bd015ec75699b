# Instances: values, positioned reads (absolute, from another stream, with a size), one
# using fields parsed after it in the seq, and their laziness.
meta:
  id: instances
  endian: le
seq:
  - id: offset
    type: u1
  - id: body
    type: body
    size: 4
  - id: tail
    type: u1
instances:
  at_offset:
    pos: offset
    type: u1
  word_at_offset:
    pos: offset
    type: u2
  sized:
    pos: 1
    size: 2
  sized_rec:
    pos: 1
    size: 2
    type: pair
  total:
    value: offset + tail
  beyond:
    pos: 100
    type: u1
  root_size:
    value: _io.size
  end_pos:
    value: _io.pos
types:
  body:
    seq:
      - id: a
        type: u1
    instances:
      from_root:
        io: _root._io
        pos: 0
        type: u1
      in_body:
        pos: 2
        type: u1
      body_size:
        value: _io.size
      parent_tail:
        value: _parent.tail
      body_eof:
        value: _io.eof
  pair:
    seq:
      - id: x
        type: u1
      - id: y
        type: u1

# Substreams: size-eos inside a sized type, a repeat to the end of a substream, a type that
# reads to its stream's end, and positions inside a substream.
meta:
  id: substreams
seq:
  - id: len
    type: u1
  - id: block
    type: block
    size: len
  - id: rest
    type: rest
    size-eos: true
types:
  block:
    seq:
      - id: head
        type: u1
      - id: words
        type: u1
        repeat: eos
    instances:
      inner_pos:
        value: _io.pos
      inner_size:
        value: _io.size
      first_word:
        pos: 1
        type: u1
  rest:
    seq:
      - id: tag
        type: u1
      - id: body
        size-eos: true
      - id: after_eos
        type: u1
        if: not _io.eof

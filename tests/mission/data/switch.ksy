# switch-on an integer, an enum and a string, each with a default; a switched type with a
# size whose case is missing gives the bytes.
meta:
  id: switch
  endian: be
seq:
  - id: code
    type: u1
  - id: by_int
    type:
      switch-on: code
      cases:
        1: u1
        2: u2
        3: rec
        _: s1
  - id: kind
    type: u1
    enum: kind
  - id: by_enum
    type:
      switch-on: kind
      cases:
        'kind::text': text_body
        'kind::number': u4
  - id: tag
    type: str
    size: 2
    encoding: ASCII
  - id: by_str
    size: 2
    type:
      switch-on: tag
      cases:
        '"ab"': rec
        '"cd"': u2rec
  - id: by_str_default
    type:
      switch-on: tag
      cases:
        '"ab"': u1
        _: u2
instances:
  via_cast:
    value: by_int.as<rec>.x
    if: code == 3
enums:
  kind:
    0: text
    1: number
types:
  rec:
    seq:
      - id: x
        type: u1
  u2rec:
    seq:
      - id: y
        type: u2
  text_body:
    seq:
      - id: text
        type: strz
        encoding: UTF-8

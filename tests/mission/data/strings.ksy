# Strings: fixed size, terminated (kept, consumed or not), padded, to the end of a substream,
# in several encodings, and the string methods.
meta:
  id: strings
  encoding: UTF-8
seq:
  - id: fixed
    type: str
    size: 4
  - id: zero
    type: strz
  - id: kept
    type: str
    terminator: 0x2c
    include: true
  - id: not_consumed
    type: str
    terminator: 0x3b
    consume: false
  - id: semicolon
    type: u1
  - id: padded
    type: str
    size: 6
    pad-right: 0x20
  - id: padded_term
    type: str
    size: 6
    terminator: 0
    pad-right: 0x5f
  - id: latin1
    type: str
    size: 2
    encoding: ISO-8859-1
  - id: utf16
    type: str
    size: 4
    encoding: UTF-16LE
  - id: utf16be
    type: strz
    encoding: UTF-16BE
    size: 4
  - id: ascii
    type: str
    size: 3
    encoding: ASCII
  - id: rest
    type: str
    size-eos: true
instances:
  fixed_len:
    value: fixed.length
  reversed:
    value: fixed.reverse
  middle:
    value: fixed.substring(1, 3)
  as_number:
    value: padded.to_i
  hex_number:
    value: ascii.to_i(16)
  joined:
    value: fixed + "/" + zero
  number_text:
    value: (fixed_len * 7).to_s
  compare:
    value: zero < kept
  equal:
    value: latin1 == "ab"

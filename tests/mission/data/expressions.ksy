# The expression language on read values: Kaitai's integer division and modulo (floored),
# bit operations, comparisons, ternaries, casts, array and string methods, positions.
meta:
  id: expressions
  endian: le
seq:
  - id: a
    type: s1
  - id: b
    type: s1
  - id: u
    type: u2
  - id: list
    type: u1
    repeat: expr
    repeat-expr: 3
  - id: name
    type: str
    size: 3
    encoding: ASCII
  - id: pos_after
    type: u1
    if: _io.pos == 10
instances:
  div:
    value: 'b != 0 ? a / b : 0'
  mod:
    value: 'b != 0 ? a % b : 0'
  div_literal:
    value: -7 / 2
  mod_literal:
    value: -7 % 3
  mod_positive:
    value: 7 % -3
  shifts:
    value: (u << 3) >> 1
  masks:
    value: (u & 0xf0f) | (a & 0x0f) ^ 0x55
  inverted:
    value: ~u & 0xffff
  compare:
    value: a < b and u >= 100 or not (a == b)
  ternary:
    value: 'a > b ? "first" : "second"'
  nested_ternary:
    value: 'u > 1000 ? 3 : u > 100 ? 2 : 1'
  float_div:
    value: a / 2.0
  mixed:
    value: u * 1.5 + a
  list_ends_sum:
    value: list[2] + list[0]
  list_max_min:
    value: list.max - list.min
  name_upper_len:
    value: name.length + list.size
  name_reversed:
    value: name.reverse
  name_cut:
    value: name.substring(1, 2)
  to_string:
    value: u.to_s
  parsed:
    value: name.to_i
  pos_now:
    value: _io.pos
  size_now:
    value: _io.size
  at_end:
    value: _io.eof
  cast:
    value: u.as<u4> + 1
  big:
    value: 0xffffffff * 2
  bool_to_int:
    value: '(a > 0) ? 1 : 0'

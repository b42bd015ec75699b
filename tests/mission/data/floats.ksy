# IEEE floats in both byte orders, with the specials and float arithmetic.
meta:
  id: floats
seq:
  - id: f4l
    type: f4le
  - id: f4b
    type: f4be
  - id: f8l
    type: f8le
  - id: f8b
    type: f8be
instances:
  sum:
    value: f4l + f8b
  half:
    value: f8l / 2
  mixed:
    value: f4b * 3 + 1
  int_div:
    value: 7 / 2.0
  as_int:
    value: "f8l > -1000 and f8l < 1000 ? f8l.to_i : 0"

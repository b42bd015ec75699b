# Enums: known and unknown values, one of a nested type's, comparisons and .to_i.
meta:
  id: enums
  endian: le
seq:
  - id: pet
    type: u1
    enum: animal
  - id: wide
    type: u2
    enum: wide_codes
  - id: inner
    type: inner
  - id: inner_pet
    type: u1
    enum: inner::color
instances:
  is_dog:
    value: pet == animal::dog
  pet_number:
    value: pet.to_i
  constant:
    value: animal::cat
  pet_copy:
    value: pet
  plus:
    value: pet.to_i + 1
enums:
  animal:
    1: dog
    2: cat
    0x10: fish
  wide_codes:
    0x1234: low
    0xffff:
      id: all_set
      doc: every bit
types:
  inner:
    seq:
      - id: shade
        type: u1
        enum: color
    enums:
      color:
        0: red
        1: green

# if, and valid in each of its forms; a failed check is a parse error where it happened.
meta:
  id: conditions
seq:
  - id: flags
    type: u1
  - id: present
    type: u1
    if: flags & 1 != 0
  - id: absent_too
    type: u1
    if: flags & 2 != 0
  - id: small
    type: u1
    valid:
      max: 100
  - id: ranged
    type: u1
    valid:
      min: 10
      max: 20
  - id: choice
    type: u1
    valid:
      any-of: [1, 3, 5]
  - id: even
    type: u1
    valid:
      expr: _ % 2 == 0
  - id: exact
    type: u1
    valid: 7
  - id: inner
    type: guarded
    if: present == 1
instances:
  uses_absent:
    value: absent_too + 1
    if: flags & 2 != 0
  maybe:
    value: flags
    if: flags > 2
types:
  guarded:
    seq:
      - id: v
        type: u1
        valid:
          eq: 0x42

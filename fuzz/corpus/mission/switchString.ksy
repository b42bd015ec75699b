meta: {id: t, encoding: ASCII}
seq:
  - {id: tag, type: str, size: 2}
  - id: v
    type:
      switch-on: tag
      cases:
        '"ab"': u1
        _: u2be

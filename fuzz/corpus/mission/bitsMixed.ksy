meta: {id: t}
seq:
  - {id: f, type: b1}
  - {id: g, type: b1}
  - {id: h, type: b2}
  - {id: n, type: u1}
  - {id: w, type: b12le}
  - {id: pad, type: b4le}
  - {id: big, type: b64}

meta: {id: t}
seq:
  - {id: n, type: u1}
  - {id: body, type: 'sized(n, 7)'}
types:
  sized:
    params:
      - {id: count, type: u1}
      - {id: extra, type: u1}
    seq:
      - {id: data, size: count}
    instances:
      plus: {value: 'count + extra'}

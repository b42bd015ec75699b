meta: {id: t}
seq:
  - {id: x, size: 2, process: xor(0xff)}
  - {id: r, size: 1, process: rol(1)}
  - {id: k, size: 2, process: 'xor([0x01, 0x02])'}
  - {id: z, size-eos: true, process: zlib}

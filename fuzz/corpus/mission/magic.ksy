meta: {id: t}
seq:
  - {id: magic, contents: [0xca, 0xfe]}
  - {id: rest, size-eos: true}

#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// kaitai-dump KSY HEXFILE: parses each line of HEXFILE (a frame's bytes in hex) with the
// reference Kaitai Struct compiler and JavaScript runtime, writing one JSON tree per line.
// Also: kaitai-dump KSY HEXFILE RANDOM SEED adds RANDOM frames made from those (see frames.js).
'use strict';

const fs = require('fs');
const { loadDumper, hexToBytes } = require('./kaitai');

async function main(argv) {
    if (argv.length !== 2) {
        process.stderr.write('usage: kaitai-dump KSY HEXFILE\n');
        return 2;
    }
    const dump = await loadDumper(argv[0]);
    const lines = fs.readFileSync(argv[1], 'utf8').split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    // A blank line is no frame: a blank line out.
    const out = lines.map((line) => (line.trim() === '' ? '' : dump(hexToBytes(line))));
    process.stdout.write(out.map((l) => l + '\n').join(''));
    return 0;
}

main(process.argv.slice(2)).then((code) => { process.exitCode = code; }, (e) => {
    process.stderr.write('kaitai-dump: ' + ((e && e.stack) || e) + '\n');
    process.exitCode = 1;
});

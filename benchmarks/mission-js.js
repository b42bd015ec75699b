#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// mission-js.js KSY HEXFILE [FRAMES]: frames/s of the reference Kaitai Struct JavaScript
// runtime (the compiler's generated parser, compiled at start) on the frames of HEXFILE,
// taken in turn FRAMES times (200000 by default): only parsed (the seq, which the generated
// code reads at once), and parsed with every instance computed and every object visited,
// as a decoder that shows every field does. The best of three runs of each is printed.
'use strict';

const fs = require('fs');
const path = require('path');
const { loadParser, hexToBytes } =
    require(path.join(__dirname, '..', 'tests', 'mission', 'oracle', 'kaitai'));

// Every instance of obj and of the objects under it.
function touch(obj, seen) {
    if (!obj || typeof obj !== 'object' || seen.has(obj)) return;
    seen.add(obj);
    let proto = Object.getPrototypeOf(obj);
    for (const key of Object.getOwnPropertyNames(proto)) {
        const d = Object.getOwnPropertyDescriptor(proto, key);
        if (d.get) touch(obj[key], seen);
    }
    for (const key of Object.keys(obj)) {
        if (key.startsWith('_')) continue;
        const v = obj[key];
        if (Array.isArray(v)) v.forEach((e) => touch(e, seen));
        else touch(v, seen);
    }
}

async function main(argv) {
    if (argv.length < 2) {
        process.stderr.write('usage: mission-js.js KSY HEXFILE [FRAMES]\n');
        return 2;
    }
    const parse = await loadParser(argv[0]);
    const frames = fs.readFileSync(argv[1], 'utf8').split('\n').filter((l) => l.trim())
        .map(hexToBytes);
    const count = Number(argv[2] || 200000);
    const measure = (work) => {
        let best = 0;
        for (let run = 0; run < 3; run++) {
            const start = process.hrtime.bigint();
            for (let i = 0; i < count; i++) work(frames[i % frames.length]);
            const seconds = Number(process.hrtime.bigint() - start) / 1e9;
            best = Math.max(best, count / seconds);
        }
        return Math.round(best);
    };
    const version = 'reference JavaScript runtime (Node.js ' + process.version + ')';
    console.log(version + ', parse: ' + measure(parse) + ' frames/s');
    console.log(version + ', parse and visit every field: ' +
        measure((f) => touch(parse(f), new Set())) + ' frames/s');
    return 0;
}

main(process.argv.slice(2)).then((code) => { process.exitCode = code; }, (e) => {
    process.stderr.write('mission-js: ' + ((e && e.stack) || e) + '\n');
    process.exitCode = 1;
});

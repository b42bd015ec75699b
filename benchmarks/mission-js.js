#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// mission-js.js KSY HEXFILE [FRAMES]: frames/s of the reference Kaitai Struct JavaScript
// runtime (the compiler's generated parser, compiled at start) on the frames of HEXFILE,
// taken in turn FRAMES times (200000 by default), three ways:
//   parse   the generated constructor only (it reads the whole seq at once);
//   fields  parsed, then each of the mission's ":field NAME: PATH" values read from the
//           generated objects (the instances among them computed on that access), as a
//           decoder writing the mission's CSV columns does;
//   visit   parsed, then every instance computed and every object visited.
// The best of three runs of each is printed, one line each: "reference WAY: N frames/s".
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

// The generated code's property of a ksy id (lower_underscore to lowerCamelCase).
function lowerCamel(id) {
    return id.replace(/(?!^)_([a-z0-9])/g, (m, c) => c.toUpperCase());
}

// The mission's field paths as readers of a parsed object: a.b[2].c -> o.a.b[2].c, an
// absent step giving undefined (the interpreter's absent value).
function fieldReaders(ksyText) {
    const readers = [];
    for (const m of ksyText.matchAll(/^\s*:field\s+[A-Za-z0-9_]+:\s*(\S+)/gm)) {
        const steps = [];
        for (const part of m[1].split('.')) {
            const [name, ...indexes] = part.split('[');
            steps.push(/^[0-9]+$/.test(name) ? Number(name) : lowerCamel(name));
            for (const i of indexes) steps.push(Number(i.replace(']', '')));
        }
        readers.push(new Function('o', 'return ' + steps.reduce(
            (code, s) => '(' + code + ' == null ? undefined : ' + code +
                (typeof s === 'number' ? '[' + s + ']' : '.' + s) + ')', 'o')));
    }
    return readers;
}

async function main(argv) {
    if (argv.length < 2) {
        process.stderr.write('usage: mission-js.js KSY HEXFILE [FRAMES]\n');
        return 2;
    }
    const parse = await loadParser(argv[0]);
    const readers = fieldReaders(fs.readFileSync(argv[0], 'utf8'));
    const frames = fs.readFileSync(argv[1], 'utf8').split('\n').filter((l) => l.trim())
        .map(hexToBytes);
    const count = Number(argv[2] || 200000);
    let sink = 0;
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
    const fields = (f) => {
        const o = parse(f);
        const values = new Array(readers.length);
        for (let k = 0; k < readers.length; k++) {
            values[k] = readers[k](o);
            if (values[k] !== undefined) sink++;
        }
    };
    console.log('reference runtime: Node.js ' + process.version + ', ' + readers.length +
        ' mission fields');
    console.log('reference parse: ' + measure(parse) + ' frames/s');
    console.log('reference fields: ' + measure(fields) + ' frames/s');
    console.log('reference visit: ' + measure((f) => touch(parse(f), new Set())) +
        ' frames/s');
    return sink >= 0 ? 0 : 1;
}

main(process.argv.slice(2)).then((code) => { process.exitCode = code; }, (e) => {
    process.stderr.write('mission-js: ' + ((e && e.stack) || e) + '\n');
    process.exitCode = 1;
});

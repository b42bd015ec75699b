#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// differential.js [--ksydump KSYDUMP] [--write] DIR...: for each DIR/NAME.ksy with frames
// beside it, parses them
// (NAME.hex) with the reference implementation and checks that NAME.json holds what it
// gives (--write rewrites NAME.json instead); with KSYDUMP, also parses those frames and
// 200 random ones made from them with `KSYDUMP NAME.ksy HEXFILE` and compares the two trees
// value by value. Prints the counts; exits 1 on any difference, naming the first.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { loadDumper, hexToBytes } = require('./kaitai');
const { randomFrames } = require('./frames');

const RANDOM_FRAMES = 200;

// JSON with every number kept as its text, so that 64-bit integers compare exactly.
function parseJson(text) {
    let i = 0;
    const ws = () => { while (/\s/.test(text[i])) i++; };
    const value = () => {
        ws();
        const c = text[i];
        if (c === '{') {
            i++;
            const out = [];
            ws();
            if (text[i] === '}') { i++; return { object: out }; }
            for (;;) {
                ws();
                const key = value();
                ws();
                if (text[i++] !== ':') throw new Error('":" expected at ' + i);
                out.push([key, value()]);
                ws();
                const d = text[i++];
                if (d === '}') return { object: out };
                if (d !== ',') throw new Error('"," expected at ' + i);
            }
        }
        if (c === '[') {
            i++;
            const out = [];
            ws();
            if (text[i] === ']') { i++; return out; }
            for (;;) {
                out.push(value());
                ws();
                const d = text[i++];
                if (d === ']') return out;
                if (d !== ',') throw new Error('"," expected at ' + i);
            }
        }
        if (c === '"') {
            const m = /^"(?:[^"\\]|\\.)*"/.exec(text.slice(i));
            if (!m) throw new Error('bad string at ' + i);
            i += m[0].length;
            return JSON.parse(m[0]);
        }
        const m = /^(?:true|false|null|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/.exec(text.slice(i));
        if (!m) throw new Error('bad value at ' + i);
        i += m[0].length;
        if (m[0] === 'true') return true;
        if (m[0] === 'false') return false;
        if (m[0] === 'null') return null;
        return { number: m[0] };
    };
    const v = value();
    ws();
    if (i !== text.length) throw new Error('trailing text at ' + i);
    return v;
}

function numbersEqual(a, b) {
    const integer = (s) => /^-?\d+$/.test(s);
    if (integer(a) && integer(b)) {
        if (BigInt(a) === BigInt(b)) return true;
        // The runtime's integers past 2^53 are doubles: equal as doubles is all it can say.
        const big = (s) => BigInt(s) > 2n ** 53n || BigInt(s) < -(2n ** 53n);
        return (big(a) || big(b)) && Number(a) === Number(b);
    }
    return Number(a) === Number(b);
}

// Compares the reference's tree with the interpreter's: the path of the first difference,
// or null; counts the values compared.
function compare(ref, got, where, counts) {
    const kind = (v) => (v === null ? 'null' : Array.isArray(v) ? 'array'
        : typeof v === 'object' ? Object.keys(v)[0] : typeof v);
    if (kind(ref) !== kind(got)) {
        return where + ': ' + JSON.stringify(render(ref)) + ' vs ' + JSON.stringify(render(got));
    }
    if (Array.isArray(ref)) {
        if (ref.length !== got.length) {
            return where + ': ' + ref.length + ' elements vs ' + got.length;
        }
        for (let k = 0; k < ref.length; k++) {
            const d = compare(ref[k], got[k], where + '[' + k + ']', counts);
            if (d) return d;
        }
        return null;
    }
    if (kind(ref) === 'object') {
        // A NaN the reference computed from a field that is not there (its numbers are
        // doubles) is an instance the interpreter cannot compute: left out there.
        const gotKeys = new Set(got.object.map(([k]) => k));
        const refs = ref.object.filter(([k, v]) => !(v === null && !gotKeys.has(k)));
        const keys = (o) => o.map(([k]) => k).join(',');
        if (keys(refs) !== keys(got.object)) {
            return where + ': keys ' + keys(refs) + ' vs ' + keys(got.object);
        }
        for (let k = 0; k < refs.length; k++) {
            const [key, v] = refs[k];
            if (key === '_error') { counts.values++; continue; } // texts differ by design
            const d = compare(v, got.object[k][1], where + '.' + key, counts);
            if (d) return d;
        }
        return null;
    }
    counts.values++;
    if (kind(ref) === 'number' ? numbersEqual(ref.number, got.number) : ref === got) return null;
    return where + ': ' + JSON.stringify(render(ref)) + ' vs ' + JSON.stringify(render(got));
}

function render(v) {
    if (v === null || typeof v !== 'object') return v;
    if (Array.isArray(v)) return v.map(render);
    if ('number' in v) return Number(v.number);
    return Object.fromEntries(v.object.map(([k, e]) => [k, render(e)]));
}

async function main(argv) {
    const write = argv.includes('--write');
    const k = argv.indexOf('--ksydump');
    const ksydump = k >= 0 ? argv[k + 1] : '';
    const dirs = argv.filter((a, i) => a !== '--write' && (k < 0 || (i !== k && i !== k + 1)));
    if (!dirs.length || (k >= 0 && !ksydump)) {
        process.stderr.write('usage: differential.js [--ksydump KSYDUMP] [--write] DIR...\n');
        return 2;
    }
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ksy-differential-'));
    const counts = { descriptions: 0, frames: 0, values: 0, mismatches: 0, stale: 0 };
    const failures = [];
    try {
        // A description without frames beside it is some other test's (an import, a broken
        // file).
        const files = dirs.flatMap((d) => fs.readdirSync(d).filter((f) => f.endsWith('.ksy')
            && fs.existsSync(path.join(d, f.slice(0, -4) + '.hex'))).sort().map((f) => [d, f]));
        for (const [dataDir, file] of files) {
            const name = file.slice(0, -4);
            const ksy = path.join(dataDir, file);
            const dump = await loadDumper(ksy);
            const lines = fs.readFileSync(path.join(dataDir, name + '.hex'), 'utf8')
                .split('\n').filter((l) => l.trim() !== '');
            const own = lines.map(hexToBytes);
            const expected = own.map((f) => dump(f));
            const jsonFile = path.join(dataDir, name + '.json');
            const committed = fs.existsSync(jsonFile) ? fs.readFileSync(jsonFile, 'utf8') : '';
            const fresh = expected.map((l) => l + '\n').join('');
            if (write) {
                fs.writeFileSync(jsonFile, fresh);
            } else if (committed !== fresh) {
                counts.stale++;
                failures.push(name + '.json: not what the reference gives (rerun with --write)');
            }
            counts.descriptions++;
            if (!ksydump) continue;

            const frames = own.concat(randomFrames(own, RANDOM_FRAMES, counts.descriptions));
            const hexFile = path.join(work, name + '.hex');
            fs.writeFileSync(hexFile, frames.map((f) => Buffer.from(f).toString('hex') + '\n')
                .join(''));
            let output;
            try {
                output = execFileSync(ksydump, [ksy, hexFile], { encoding: 'utf8',
                    maxBuffer: 1 << 28, timeout: 60000 });
            } catch (e) {
                counts.mismatches++;
                failures.push(name + ': ksydump failed: ' + (e.stderr || e.message));
                continue;
            }
            const got = output.split('\n');
            let first = null;
            frames.forEach((f, k) => {
                counts.frames++;
                const ref = k < expected.length ? expected[k] : dump(f);
                let d;
                try {
                    d = compare(parseJson(ref), parseJson(got[k] || ''), '', counts);
                } catch (e) {
                    d = 'unreadable output: ' + e.message;
                }
                if (d) {
                    counts.mismatches++;
                    if (!first) {
                        first = name + ' frame ' + (k + 1) + ' (' + Buffer.from(f)
                            .toString('hex') + ') at ' + (d.startsWith(':') ? '(root)' + d : d);
                    }
                }
            });
            if (first) failures.push(first);
        }
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
    console.log('descriptions: ' + counts.descriptions + ', frames: ' + counts.frames +
        ', values compared: ' + counts.values + ', mismatches: ' + counts.mismatches +
        ', stale expectations: ' + counts.stale);
    for (const f of failures) console.log('FAIL ' + f);
    return failures.length ? 1 : 0;
}

main(process.argv.slice(2)).then((code) => { process.exitCode = code; }, (e) => {
    process.stderr.write('differential: ' + ((e && e.stack) || e) + '\n');
    process.exitCode = 1;
});

// SPDX-License-Identifier: GPL-3.0-or-later
// Random frames made from a description's own frames (truncated, with bytes changed,
// extended, or all random), from a seed: the same seed gives the same frames.
'use strict';

function mulberry32(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// count frames (as Uint8Arrays of at least one byte) from the given ones.
function randomFrames(bases, count, seed) {
    const random = mulberry32(seed);
    const int = (n) => Math.floor(random() * n);
    const longest = Math.max(1, ...bases.map((b) => b.length));
    const frames = [];
    while (frames.length < count) {
        const base = bases.length ? bases[int(bases.length)] : new Uint8Array(0);
        let f;
        switch (int(4)) {
        case 0: // truncated
            f = base.slice(0, int(base.length + 1));
            break;
        case 1: { // a few bytes changed
            f = base.slice();
            for (let n = 1 + int(3); n > 0 && f.length; n--) f[int(f.length)] = int(256);
            break;
        }
        case 2: { // extended
            f = new Uint8Array(base.length + 1 + int(8));
            f.set(base);
            for (let i = base.length; i < f.length; i++) f[i] = int(256);
            break;
        }
        default: // all random
            f = Uint8Array.from({ length: int(longest + 8) }, () => int(256));
        }
        if (f.length) frames.push(f);
    }
    return frames;
}

module.exports = { randomFrames };

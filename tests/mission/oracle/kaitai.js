// SPDX-License-Identifier: GPL-3.0-or-later
// The reference Kaitai Struct implementation as a library: compiles a .ksy (with the files it
// imports) into JavaScript at run time with the compiler's own API, loads the generated
// modules and parses frames with the JavaScript runtime, giving the tree in the mission
// interpreter's JSON layout.
'use strict';

const fs = require('fs');
const path = require('path');
const yaml = require('js-yaml');
const compiler = require('kaitai-struct-compiler');
const KaitaiStream = require('kaitai-struct/KaitaiStream');

// The JavaScript runtime refuses bit fields wider than 32 bits, which the language allows up
// to 64: read them as two reads of at most 32 bits in the stream's bit order. A value past
// 2^53 comes as a BigInt, exact (an expression mixing it with numbers then fails).
function widenBitReads() {
    const be = KaitaiStream.prototype.readBitsIntBe;
    const le = KaitaiStream.prototype.readBitsIntLe;
    const join = (high, low) => {
        const v = (BigInt(high) << 32n) | BigInt(low);
        return v <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(v) : v;
    };
    KaitaiStream.prototype.readBitsIntBe = function (n) {
        if (n <= 32) return be.call(this, n);
        const high = be.call(this, n - 32);
        return join(high, be.call(this, 32));
    };
    KaitaiStream.prototype.readBitsIntLe = function (n) {
        if (n <= 32) return le.call(this, n);
        const low = le.call(this, 32);
        return join(le.call(this, n - 32), low);
    };
}
widenBitReads();

// The runtime's signed 64-bit reads are off by 2^32 for negative values whose low half is
// below 2^31 (a complemented word taken as signed): read them through BigInt, rounded once.
function fixSigned64() {
    for (const little of [false, true]) {
        KaitaiStream.prototype[little ? 'readS8le' : 'readS8be'] = function () {
            this.ensureBytesLeft(8);
            const v = this._dataView.getBigInt64(this.pos, little);
            this.pos += 8;
            return Number(v);
        };
    }
}
fixSigned64();

// A terminator that is included is consumed once, and one that is not consumed stays in the
// stream even when included: the runtime reads one byte more in both cases.
function fixTerminatorInclude() {
    KaitaiStream.prototype.readBytesTerm = function (terminator, include, consume, eosError) {
        const left = this.size - this.pos;
        const bytes = new Uint8Array(this._buffer, this._byteOffset + this.pos, left);
        const i = bytes.indexOf(terminator);
        if (i < 0) {
            if (eosError) {
                throw new Error('End of stream reached, but no terminator ' + terminator +
                    ' found');
            }
            return this.mapUint8Array(left);
        }
        const value = bytes.subarray(0, include ? i + 1 : i);
        this.pos += i + (consume ? 1 : 0);
        return value;
    };
}
fixTerminatorInclude();

// ISO-8859-1 is one code point a byte, as the other runtimes read it; Node's TextDecoder
// reads it as windows-1252 in some releases and as Latin-1 in others (0x80 to 0x9f differ),
// so the reference would depend on the Node installed.
function fixLatin1() {
    const bytesToStr = KaitaiStream.bytesToStr;
    const latin1 = ['iso-8859-1', 'iso8859-1', 'iso_8859-1', 'latin1', 'latin-1', 'l1'];
    KaitaiStream.bytesToStr = function (arr, encoding) {
        if (encoding && latin1.includes(encoding.toLowerCase())) {
            let s = '';
            for (const b of arr) s += String.fromCharCode(b);
            return s;
        }
        return bytesToStr.call(this, arr, encoding);
    };
}
fixLatin1();

// `.to_i` is Number.parseInt, which reads the digits that start a string ("1x" is 1) and
// gives NaN for none: the generated code gets a Number whose parseInt takes only a whole
// number in the radix and throws otherwise, so that such an instance is not computed.
const StrictNumber = new Proxy(Number, {
    get(target, key) {
        if (key !== 'parseInt') return Reflect.get(target, key);
        return (text, radix) => {
            const r = radix === undefined ? 10 : radix;
            const digits = '0123456789abcdefghijklmnopqrstuvwxyz'.slice(0, r);
            const body = String(text).replace(/^[+-]/, '').toLowerCase();
            if (body === '' || [...body].some((c) => !digits.includes(c))) {
                throw new Error('not an integer in base ' + r + ': ' + JSON.stringify(text));
            }
            return Number.parseInt(text, r);
        };
    },
});

// The generated code's names: lower_underscore ids become lowerCamelCase properties, type
// names UpperCamelCase classes.
function lowerCamel(id) {
    // A leading underscore stays (_unnamed0).
    return id.replace(/(?!^)_([a-z0-9])/g, (m, c) => c.toUpperCase());
}
function upperCamel(id) {
    const s = lowerCamel(id);
    return s.charAt(0).toUpperCase() + s.slice(1);
}

function readYaml(file) {
    return yaml.load(fs.readFileSync(file, 'utf8'));
}

// Compiles the description at ksyPath and its imports. With debug on, the generated code
// keeps what a failed parse read and the enum of each field (the dump needs both); off, it
// is the plain generated parser (the benchmark's).
async function compile(ksyPath, debug) {
    const loaded = new Map(); // meta id -> YAML of every file loaded
    const baseDir = path.dirname(path.resolve(ksyPath));
    const importer = {
        importYaml(name, mode) {
            const file = mode === 'abs' ? name + '.ksy' : path.join(baseDir, name + '.ksy');
            const described = readYaml(file);
            loaded.set(described.meta.id, described);
            return Promise.resolve(described);
        },
    };
    const top = readYaml(ksyPath);
    loaded.set(top.meta.id, top);
    const files = await compiler.compile('javascript', top, importer, debug);

    // Each generated file is a UMD module requiring the runtime and the modules it imports.
    const modules = new Map();
    const load = (name) => {
        const key = name.replace(/^\.\//, '').replace(/\.js$/, '');
        if (key === 'kaitai-struct/KaitaiStream') return KaitaiStream;
        if (modules.has(key)) return modules.get(key);
        const source = files[key + '.js'];
        if (source === undefined) throw new Error('no generated module ' + key);
        const module = { exports: {} };
        modules.set(key, module.exports);
        new Function('exports', 'require', 'module', 'self', 'Number', source)(module.exports,
            load, module, undefined, StrictNumber);
        return module.exports;
    };
    const classes = new Map(); // class -> its YAML type
    const roots = new Map(); // top-level class name -> class, for enum names
    for (const [id, described] of loaded) {
        const cls = load(upperCamel(id))[upperCamel(id)];
        roots.set(upperCamel(id), cls);
        const walk = (c, t) => {
            classes.set(c, t);
            for (const [name, sub] of Object.entries(t.types || {})) walk(c[upperCamel(name)], sub);
        };
        walk(cls, described);
    }
    return { top: roots.get(upperCamel(top.meta.id)), classes, roots };
}

// Records on each object whose _read threw that it is incomplete, with the error.
function markFailures(classes) {
    for (const cls of classes.keys()) {
        const read = cls.prototype._read;
        cls.prototype._read = function () {
            try {
                return read.call(this);
            } catch (e) {
                this.__failed = String((e && e.message) || e);
                throw e;
            }
        };
    }
}

function hex(bytes) {
    let s = '';
    for (const b of bytes) s += (b < 16 ? '0' : '') + b.toString(16);
    return s;
}

// 64-bit integers read straight from the frame, exact: the runtime's are doubles.
function exactInt64(obj, debugEntry, type, value) {
    if (!debugEntry || typeof value !== 'number' || Math.abs(value) < 2 ** 53) return value;
    const io = obj._io;
    if (!io || !io._dataView || debugEntry.start + 8 > io.size) return value;
    const signed = type.startsWith('s');
    let best = value;
    let bestDiff = Infinity;
    for (const little of [false, true]) {
        const v = signed ? io._dataView.getBigInt64(debugEntry.start, little)
                         : io._dataView.getBigUint64(debugEntry.start, little);
        const diff = Math.abs(Number(v) - value);
        if (diff < bestDiff) [best, bestDiff] = [v, diff];
    }
    return bestDiff <= Math.abs(value) * 2 ** -50 ? best : value;
}

class Dumper {
    constructor(compiled) {
        this.classes = compiled.classes;
        this.roots = compiled.roots;
    }

    enumName(enumPath, value) {
        if (!enumPath || typeof value !== 'number') return value;
        let o = null;
        for (const part of enumPath.split('.')) o = o === null ? this.roots.get(part) : o && o[part];
        const name = o && o[value];
        return typeof name === 'string' ? name.toLowerCase() : value;
    }

    // A value of the tree: debugEntry (the field's _debug record) names its enum.
    value(v, debugEntry, type) {
        if (v === undefined || v === null) return undefined;
        if (typeof v === 'number') {
            if (debugEntry && debugEntry.enumName) return this.enumName(debugEntry.enumName, v);
            return v;
        }
        if (typeof v === 'bigint' || typeof v === 'boolean' || typeof v === 'string') return v;
        if (v instanceof Uint8Array) return { __bytes: hex(v) };
        if (Array.isArray(v)) {
            return v.map((e, i) => {
                const d = debugEntry && debugEntry.arr && debugEntry.arr[i];
                const r = this.value(e, d ? Object.assign({ enumName: debugEntry.enumName }, d)
                                          : debugEntry, type);
                return r === undefined ? null : r;
            });
        }
        if (typeof v === 'object' && this.classes.has(v.constructor)) return this.object(v);
        return undefined;
    }

    object(obj) {
        const described = this.classes.get(obj.constructor);
        const out = new Map();
        let childFailed = false;
        for (const [index, attr] of (described.seq || []).entries()) {
            const id = attr.id === undefined ? '_unnamed' + index : attr.id;
            const name = lowerCamel(id);
            let v = obj[name];
            if (v === undefined) continue;
            const d = obj._debug && obj._debug[name];
            if (typeof attr.type === 'string' && /^[us]8/.test(attr.type)) {
                v = Array.isArray(v)
                    ? v.map((e, i) => exactInt64(obj, d && d.arr && d.arr[i], attr.type, e))
                    : exactInt64(obj, d, attr.type, v);
            }
            const r = this.value(v, d, attr.type);
            if (r === undefined) continue;
            out.set(id, r);
            const children = Array.isArray(obj[name]) ? obj[name] : [obj[name]];
            if (children.some((c) => c && typeof c === 'object' && c.__failed !== undefined)) {
                childFailed = true;
            }
        }
        if (obj.__failed !== undefined) {
            // Only the innermost object of the tree that failed carries the error; an object
            // that did not finish its seq shows no instances.
            if (!childFailed) out.set('_error', obj.__failed);
            return out;
        }
        for (const id of Object.keys(described.instances || {})) {
            const name = lowerCamel(id);
            const io = obj._io;
            const pos = io ? io.pos : 0;
            let v;
            try {
                v = obj[name];
            } catch (e) {
                // Not computable: left out, and not cached half-read for the instances that
                // use it, which then fail too.
                obj['_m_' + name] = undefined;
                if (io) io.seek(pos);
                continue;
            }
            const r = this.value(v, obj._debug && obj._debug['_m_' + name]);
            if (r !== undefined) out.set(id, r);
        }
        return out;
    }
}

// JSON of the tree: keys in the order set, integers exact, floats as JSON.stringify writes
// them (NaN and the infinities as null), bytes as lower-case hex strings.
function toJson(v) {
    if (v === null || v === undefined) return 'null';
    if (typeof v === 'bigint') return v.toString();
    // An integral double past 2^53 (a 64-bit integer of the runtime) as its exact digits.
    if (typeof v === 'number' && Number.isInteger(v) && Math.abs(v) >= 2 ** 53 &&
        Math.abs(v) <= 2 ** 64) {
        return BigInt(v).toString();
    }
    if (typeof v === 'number' || typeof v === 'boolean' || typeof v === 'string') {
        return JSON.stringify(v);
    }
    if (Array.isArray(v)) return '[' + v.map(toJson).join(',') + ']';
    if (v instanceof Map) {
        const parts = [];
        for (const [k, e] of v) parts.push(JSON.stringify(k) + ':' + toJson(e));
        return '{' + parts.join(',') + '}';
    }
    if (v.__bytes !== undefined) return JSON.stringify(v.__bytes);
    throw new Error('not a tree value');
}

// A parser of frames in the dump's layout.
async function loadDumper(ksyPath) {
    const compiled = await compile(ksyPath, true);
    markFailures(compiled.classes);
    const dumper = new Dumper(compiled);
    return (bytes) => {
        const obj = new compiled.top(new KaitaiStream(bytes), null, null);
        try {
            obj._read();
        } catch (e) {
            // Kept on the objects that failed.
        }
        return toJson(dumper.object(obj));
    };
}

// The plain generated parser: frame bytes to the generated object (benchmark).
async function loadParser(ksyPath) {
    const compiled = await compile(ksyPath, false);
    return (bytes) => new compiled.top(new KaitaiStream(bytes));
}

function hexToBytes(line) {
    const s = line.replace(/\s+/g, '');
    if (s.length % 2 || /[^0-9a-fA-F]/.test(s)) throw new Error('not hex: ' + line);
    return Uint8Array.from(s.match(/../g) || [], (h) => parseInt(h, 16));
}

module.exports = { loadDumper, loadParser, hexToBytes, toJson };

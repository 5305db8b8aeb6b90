// The Zenkor solver in JavaScript: the library's C API (include/zenkor.h), compiled to
// WebAssembly, behind a `Solver` class, for browsers and node 18 and later.
//
//     import { Solver } from 'zenkor';
//
//     const z = new Solver();
//     z.add('1 a.v 1 b.v = 30');           // 1, the formula's number
//     z.new('a.v');                         // { 'a.v': 30 }, what the pre-solve changed
//     z.val(10);                            // { 'a.v': 10, 'b.v': 20 }
//     z.drag({ 'b.v': 12.5 });              // { 'b.v': 12.5, 'a.v': 17.5 }
//     z.close();                            // gives the solver's memory back
//
// The interface is that of the Python clients (clients/python): the command language through
// command(), add(), set(), delete(), the listings, why(); new, val and drag take the typed path
// (zenkor_announce, zenkor_drag, zenkor_changes), so their values are exact doubles, never the
// rounded text of the solution lines. Replies of -1 and -10 throw Refused and LineError; a line
// that ends the session ("exit", "quit", a fatal line, memory running out) throws SolverEnded,
// and so does every later call. Every error is a ZenkorError with the reply code, the command,
// the solver's messages (what the program writes to standard error) and the whole Reply.
//
// The module is loaded when this file is imported (top-level await): the .wasm's bytes are
// read here, by fetch beside this file in a browser and from the file system under node, and
// handed to emscripten's factory. All solvers share the one module and its memory; each is a
// zenkor_solver of its own, with its own model. JavaScript runs one call at a time, so one
// scratch area carries the arguments of every call.
//
// Invariant of the name caches: variables are deleted only by lines of the command language
// (del, purge, the variables of a deleted formula, exit), never by a typed call, so a handle's
// name, and a name's handle, hold from one line to the next; every line empties the caches.

import createZenkorModule from './zenkor_wasm.mjs';

// ---- the module ---------------------------------------------------------------------------

async function wasmBytes() {
    const url = new URL('./zenkor_wasm.wasm', import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot load ${url}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
}

const wasm = await createZenkorModule({ wasmBinary: await wasmBytes() });

const OK = 0;
const ERROR_ENDED = -3;
const ERROR_FATAL = -4;
const ERROR_MEMORY = -5;
const ENDING = new Set([ERROR_ENDED, ERROR_FATAL, ERROR_MEMORY]);

const REFUSED = -1;
const REDUNDANT = -2;
const LINE_ERROR = -10;
const INFINITE_BOUND = 1e7;  // bounds of this magnitude stand for infinity
const MAX_DECIMALS = 9;

// zenkor_options in wasm32: int trace, int times, int persistent, FILE *output, FILE *messages.
const OPTIONS_SIZE = 20;
const OPTION_OFFSET = { trace: 0, times: 4, persistent: 8 };
// zenkor_change in wasm32: int32 var at 0, double value at 8.
const CHANGE_SIZE = 16;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The scratch area: a malloc'd block that grows as the arguments need; `out` holds the
// out-parameters (a reply or a count at 0, a pointer at 8, a double at 8 and one at 16).
const scratch = { at: 0, size: 0, out: wasm._malloc(32) };

function room(bytes) {
    if (bytes > scratch.size) {
        wasm._free(scratch.at);
        scratch.size = Math.max(bytes, 2 * scratch.size, 4096);
        scratch.at = wasm._malloc(scratch.size);
        if (scratch.at === 0) throw new RangeError(`no room for ${bytes} bytes of arguments`);
    }
    return scratch.at;
}

// A string into the scratch area at `offset`, zero-terminated; returns its address.
function putString(text, offset = 0) {
    const at = room(offset + 3 * text.length + 1) + offset;
    const { written } = encoder.encodeInto(text, wasm.HEAPU8.subarray(at, at + 3 * text.length));
    wasm.HEAPU8[at + written] = 0;
    return at;
}

// The zero-terminated string at an address ("" for null), or `length` bytes of it.
function getString(at, length) {
    if (at === 0) return '';
    const heap = wasm.HEAPU8;
    let end = at;
    if (length === undefined) {
        while (heap[end] !== 0) end++;
    } else {
        end = at + length;
    }
    return decoder.decode(heap.subarray(at, end));
}

const outInt = () => wasm.HEAP32[scratch.out >> 2];
const outSize = () => wasm.HEAPU32[scratch.out >> 2];

/** The library's version ("11.8"). */
export const version = getString(wasm._zenkor_version());

/** The name of a status of the C API ("ZENKOR_ERROR_ENDED"). */
export function statusName(status) {
    return getString(wasm._zenkor_status_name(status));
}

/** The bytes the module's allocator has handed out, over every solver of the module: closing a
 * solver gives its bytes back. */
export function memoryInUse() {
    return wasm._zenkor_web_heap_in_use() >>> 0;
}

// ---- results and errors -------------------------------------------------------------------

/** What one command line, or one typed call, gave back. */
export class Reply {
    constructor(command, code, solutions, lines, messages) {
        this.command = command;      // the line ("val 10" for a typed drag)
        this.code = code;            // the reply code
        this.solutions = solutions;  // the blocks of solution lines, each name -> value
        this.lines = lines;          // every other line written (listings, progress)
        this.messages = messages;    // what the line wrote to the solver's error stream
    }

    /** All blocks merged: every variable that changed, with its last value. */
    get changed() {
        return Object.assign({}, ...this.solutions);
    }
}

/** A command the solver did not carry out. */
export class ZenkorError extends Error {
    constructor(message, { code = null, command = null, messages = '', reply = null, status = null } = {}) {
        super(messages.trim() ? `${message}\n${messages.trimEnd()}` : message);
        this.name = new.target.name;
        this.code = code;          // the reply code, null when there was none
        this.command = command;    // the command line
        this.messages = messages;  // the solver's messages for it
        this.reply = reply;        // the whole Reply, null when there was none
        this.status = status;      // the C API's status name when a call failed, else null
    }
}

/** Reply -1: a rejected formula, contradicting formulas, no solution, a failed deletion. */
export class Refused extends ZenkorError {}

/** Reply -10: the line is not in the command language; the rest of it was skipped. */
export class LineError extends ZenkorError {}

/** The solver has ended: closed, or ended by "exit", "quit", a fatal line or memory running out. */
export class SolverEnded extends ZenkorError {}

function raiseFor(reply) {
    const details = { code: reply.code, command: reply.command, messages: reply.messages, reply };
    if (reply.code === REFUSED) throw new Refused(`refused: ${reply.command}`, details);
    if (reply.code === LINE_ERROR) throw new LineError(`line in error: ${reply.command}`, details);
}

function presolveRefused(reply) {
    return new Refused(`refused: ${reply.command}: the pre-solve found the formulas contradictory ` +
                       `or without a solution; why() names the formulas that contradict each other`,
                       { code: reply.code, command: reply.command, messages: reply.messages, reply });
}

// ---- the words of the command language ------------------------------------------------------

const NAME = /^[A-Za-z0-9_.]+$/;
const NUMBER = /^[0-9.]+$/;
const REPLY_OF_WHY = /^(\d+) (.+)$/;

/** A value as the command language writes it: decimal digits, no exponent. */
export function number(value) {
    if (typeof value !== 'number') throw new TypeError(`not a number: ${String(value)}`);
    if (!Number.isFinite(value)) throw new RangeError(`not a finite number: ${value}`);
    if (Math.abs(value) >= 1e21) throw new RangeError(`too large a number: ${value}`);
    const text = Number.isInteger(value) ? value.toFixed(0)
                                         : value.toFixed(9).replace(/0+$/, '').replace(/\.$/, '');
    return text === '-0' || text === '' ? '0' : text;
}

/** A variable or point name, checked: letters, digits, '_' and '.', not a number. */
export function name(text) {
    if (typeof text !== 'string') throw new TypeError(`not a variable name: ${String(text)}`);
    if (!NAME.test(text) || NUMBER.test(text)) throw new RangeError(`not a variable name: ${JSON.stringify(text)}`);
    return text;
}

function checkDecimals(decimals) {
    if (!Number.isInteger(decimals) || decimals < 0 || decimals > MAX_DECIMALS)
        throw new RangeError(`decimals must be an integer from 0 to ${MAX_DECIMALS}: ${String(decimals)}`);
}

function checkValue(value) {
    if (typeof value !== 'number') throw new TypeError(`not a number: ${String(value)}`);
    if (!Number.isFinite(value)) throw new RangeError(`not a finite number: ${value}`);
    return value;
}

// Refuse a line that would put the replies out of step with the lines.
function checkLine(line) {
    if (typeof line !== 'string') throw new TypeError(`not a command line: ${String(line)}`);
    if (line.includes('\n')) throw new RangeError('one command line at a time');
    // The file's lines would reply first; and there are no files here to read.
    if (/^[ \t]*import/.test(line)) throw new RangeError('import reads a file: send its lines with load(text)');
}

// The Reply of a line from its code, the text it wrote and its messages.
function parseReply(line, code, output, messages) {
    const solutions = [], lines = [];
    let block = null;
    for (const text of output.split('\n')) {
        if (text.startsWith('~') && text.includes(' ')) {
            const space = text.lastIndexOf(' ');
            block ??= {};
            block[text.slice(1, space)] = Number(text.slice(space + 1));
        } else if (text === 'end') {
            solutions.push(block ?? {});
            block = null;
        } else {
            lines.push(text);
        }
    }
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    return new Reply(line, code, solutions, lines, messages);
}

function bound(text) {
    return text === '-oo' ? -Infinity : text === '+oo' ? Infinity : Number(text);
}

// The value listing's lines as [name, value as written, low, high].
function parseListing(lines) {
    return lines.map((line) => {
        const space = line.indexOf(' ');
        const text = line.slice(space + 1);
        if (text.startsWith('[')) {                       // a fixed variable: "[3]"
            const value = text.slice(1, -1);
            return [line.slice(0, space), value, Number(value), Number(value)];
        }
        const open = text.indexOf('[');                   // "2.5[0|+oo]"
        const [low, high] = text.slice(open + 1, -1).split('|');
        return [line.slice(0, space), text.slice(0, open), bound(low), bound(high)];
    });
}

// ---- the solver ---------------------------------------------------------------------------

// A solver that was never closed is closed when it is collected.
const unclosed = new FinalizationRegistry((handle) => wasm._zenkor_close(handle));

/** One solver, with a model of its own. */
export class Solver {
    #handle = 0;
    #handles = new Map();  // name -> variable handle, until the next line
    #names = [];           // variable handle -> name, until the next line
    #last = null;
    #pending = null;       // a typed call that went well: makes its Reply when `last` is read
    decimals = 0;

    /**
     * options: persistent (keep variables no formula uses, as -p), trace (-v), times (-t),
     * decimals (0 to 9: "set decimals N" is sent first; it changes the solver's text only, the
     * typed path's values are exact whatever it is).
     */
    constructor({ persistent = false, trace = false, times = false, decimals = 0 } = {}) {
        checkDecimals(decimals);
        const options = room(OPTIONS_SIZE);
        wasm._zenkor_options_init(options);
        const flags = { persistent, trace, times };
        for (const key in flags) wasm.HEAP32[(options + OPTION_OFFSET[key]) >> 2] = flags[key] ? 1 : 0;
        const status = wasm._zenkor_open(options, scratch.out);
        if (status !== OK) throw new ZenkorError(`zenkor_open failed: ${statusName(status)}`, { status: statusName(status) });
        this.#handle = outInt();
        unclosed.register(this, this.#handle, this);
        if (decimals) this.set('decimals', decimals);
    }

    /** True once the solver is closed, by close() or by a line that ended it. */
    get closed() {
        return this.#handle === 0;
    }

    /** Closes the solver and gives back all its memory; later calls throw SolverEnded. */
    close() {
        if (this.#handle === 0) return;
        unclosed.unregister(this);
        wasm._zenkor_close(this.#handle);
        this.#handle = 0;
        this.#handles.clear();
        this.#names = [];
    }

    /** The Reply of the last line or typed call. */
    get last() {
        if (this.#pending !== null) {
            this.#last = this.#pending();
            this.#pending = null;
        }
        return this.#last;
    }

    // The handle of an open solver; `what` names the call for the error of a closed one.
    #open(what) {
        if (this.#handle === 0) {
            const command = typeof what === 'function' ? what() : what;
            throw new SolverEnded(`the solver is closed: ${command}`, { command });
        }
        return this.#handle;
    }

    #messages() {
        const at = wasm._zenkor_messages(this.#handle, scratch.out);
        const length = outSize();
        return length === 0 ? '' : getString(at, length);
    }

    // Throws for a call that failed with a negative status; a status that ended the session
    // closes the solver.
    #failed(status, command, messages) {
        const error = getString(wasm._zenkor_error(this.#handle));
        const details = { command, messages, status: statusName(status) };
        if (ENDING.has(status)) {
            this.close();
            throw new SolverEnded(`the solver has ended (${statusName(status)}: ${error}) at ${JSON.stringify(command)}`, details);
        }
        throw new ZenkorError(`${JSON.stringify(command)} failed: ${statusName(status)}: ${error}`, details);
    }

    // ---- one line -----------------------------------------------------------------------

    /** Runs one command line and returns its Reply; with `check` (the default) a reply of -1
     * throws Refused and one of -10 LineError. */
    command(line, { check = true } = {}) {
        checkLine(line);
        const handle = this.#open(line);
        this.#handles.clear();
        this.#names = [];
        const status = wasm._zenkor_command(handle, putString(line), scratch.out);
        const code = outInt();
        const messages = this.#messages();
        if (status !== OK) this.#failed(status, line, messages);
        const output = getString(wasm._zenkor_output(handle, scratch.out), outSize());
        const reply = parseReply(line, code, output, messages);
        this.#pending = null;
        this.#last = reply;
        if (check) raiseFor(reply);
        return reply;
    }

    /** Runs the lines of a command file's text one by one; returns their replies. */
    load(text, { check = true } = {}) {
        const lines = text.split('\n');
        if (lines[lines.length - 1] === '') lines.pop();
        return lines.map((line) => this.command(line, { check }));
    }

    // ---- formulas -----------------------------------------------------------------------

    /** Adds a formula ("1 a.v 2 b.v = 10", "b R= 20 a", ...) of weight 0 or `weight`; returns
     * its number, or null when the solver dropped it as redundant. */
    add(formula, weight) {
        const keyword = weight === undefined ? 'add' : `add${Math.trunc(weight)}`;
        const { code } = this.command(`${keyword} ${formula}`);
        return code === REDUNDANT ? null : code;
    }

    /** Adds an alternative to the formula added last (an OR formula). */
    addOr(formula) {
        const { code } = this.command(`add| ${formula}`);
        return code === REDUNDANT ? null : code;
    }

    /** The ways the next circle formula may use: "points", "radius", "wobbel". */
    rmode(...ways) {
        this.command(`rmode ${ways.join(' ')}`);
    }

    /** Deletes formulas (by number) and unused variables (by name). */
    delete(...items) {
        this.command(`del ${items.map((i) => (typeof i === 'number' ? number(i) : name(i))).join(' ')}`);
    }

    /** Deletes every variable that no formula uses. */
    purge() {
        this.command('purge');
    }

    // ---- values -------------------------------------------------------------------------

    /** Sets a variable, or a setting (epsilon, timeout, decimals, ...), to a value. */
    set(variable, value) {
        if (variable === 'decimals') checkDecimals(value);
        this.command(`set ${name(variable)} ${number(value)}`);
        if (variable === 'decimals') this.decimals = value;
    }

    /** Announces the variables that val() will set. After changed formulas this runs the
     * pre-solve; returns what it changed ({} when it did not run). A pre-solve that fails
     * throws Refused: then why() names the formulas behind it. */
    new(...names) {
        this.#open(() => `new ${names.join(' ')}`);
        this.#announce(this.#lookUp(names), names.length, names);
        return this.#changes();
    }

    /** Gives the announced variables their values and solves; returns the variables that
     * changed and the ones just given, name -> value. */
    val(...values) {
        this.#open(() => `val ${values.join(' ')}`);
        this.#give(values, values);
        return this.#changes();
    }

    /** new() and val() in one: `values` maps names to values (an object or a Map). Returns
     * every change, the pre-solve's (if it ran) and then the solve's. */
    drag(values) {
        const entries = values instanceof Map ? [...values] : Object.entries(values);
        for (const [, value] of entries) checkValue(value);
        const announced = this.new(...entries.map(([key]) => key));
        const changed = this.val(...entries.map(([, value]) => value));
        for (const key in announced) return Object.assign(announced, changed);
        return changed;
    }

    // ---- the typed path: variable handles and typed arrays, as the C API has it -------------
    // For a program in a hot loop: no names are looked up or made, and the changes come as two
    // arrays copied out of the solver, a drag of thousands of variables costing little more
    // than its solve.

    /** The handle of the variable of that name, created (value 0, open bounds) when missing;
     * it stays valid while the variable exists (no typed call deletes one; a line may). */
    variable(variable) {
        return this.#lookUpOne(variable, () => `variable ${variable}`);
    }

    /** The handle of the variable of that name, or null when there is none. */
    find(variable) {
        const handle = this.#open(() => `find ${variable}`);
        if (this.#handles.has(variable)) return this.#handles.get(variable);
        if (wasm._zenkor_find_variable(handle, putString(name(variable)), scratch.out) !== OK) return null;
        return outInt();
    }

    /** The name of the variable a handle names, or null when it names none. */
    variableName(variable) {
        this.#open(() => `variableName ${variable}`);
        return this.#nameOf(variable);
    }

    /** As new(), by handles: returns the pre-solve's changes as { vars, values }, the handles in
     * an Int32Array and the values in a Float64Array, in the order of the solution lines. */
    announce(vars) {
        this.#open(() => `new ${Array.from(vars).join(' ')}`);
        const at = room(4 * vars.length);
        wasm.HEAP32.set(vars, at >> 2);
        this.#announce(at, vars.length, null, vars);
        return this.#typedChanges();
    }

    /** As val(): gives the announced variables their values (an array or a Float64Array) and
     * solves; returns the changes as announce() does. */
    move(values) {
        this.#open(() => `val ${Array.from(values).join(' ')}`);
        this.#give(values, null);
        return this.#typedChanges();
    }

    /** A variable's value and bounds, by handle: { value, low, high } (bounds at infinity are
     * +-Infinity); null for a handle that names no variable. */
    read(variable) {
        const handle = this.#open(() => `read ${variable}`), out = scratch.out;
        if (wasm._zenkor_value(handle, variable, out + 8) !== OK ||
            wasm._zenkor_bounds(handle, variable, out + 16, out + 24) !== OK) return null;
        const heap = wasm.HEAPF64, at = (out + 8) >> 3;
        return {
            value: heap[at],
            low: heap[at + 1] <= -INFINITE_BOUND ? -Infinity : heap[at + 1],
            high: heap[at + 2] >= INFINITE_BOUND ? Infinity : heap[at + 2],
        };
    }

    /** Leaves variables out of the listings, or shows them again. */
    hide(...names) {
        this.command(`hide ${names.map(name).join(' ')}`);
    }

    unhide(...names) {
        this.command(`unhide ${names.map(name).join(' ')}`);
    }

    // ---- the typed calls ----------------------------------------------------------------

    // The handle of one name, created when missing.
    #lookUpOne(n, what) {
        let handle = this.#handles.get(n);
        if (handle === undefined) {
            this.#open(what);
            this.last;  // a new variable ends the changes' life: the last call's Reply first
            const status = wasm._zenkor_variable(this.#handle, putString(name(n)), scratch.out);
            if (status !== OK) this.#failed(status, what(), this.#messages());
            handle = outInt();
            this.#handles.set(n, handle);
            this.#names[handle] = n;
        }
        return handle;
    }

    // The handles of the names in the scratch area; returns the address.
    #lookUp(names) {
        const handles = names.map((n) => this.#lookUpOne(n, () => `new ${names.join(' ')}`));
        const at = room(4 * handles.length);
        wasm.HEAP32.set(handles, at >> 2);
        return at;
    }

    #nameOf(variable) {
        let known = this.#names[variable];
        if (known === undefined) {
            const at = wasm._zenkor_variable_name(this.#handle, variable);
            if (at === 0) return null;
            known = this.#names[variable] = getString(at);
            this.#handles.set(known, variable);
        }
        return known;
    }

    #announce(at, count, names, vars) {
        const status = wasm._zenkor_announce(this.#handle, at, count, scratch.out);
        this.#ended('new', () => names ?? Array.from(vars, (v) => this.#nameOf(v) ?? `#${v}`), status);
    }

    #give(values, words) {
        for (let i = 0; i < values.length; i++) checkValue(values[i]);
        const at = room(8 * values.length);
        wasm.HEAPF64.set(values, at >> 3);
        const status = wasm._zenkor_drag(this.#handle, at, values.length, scratch.out);
        this.#ended('val', () => words ?? Array.from(values), status);
    }

    // The end of a typed call: a call that went well is noted for `last`; one that did not
    // throws what its status or reply calls for. `words` gives the names or values of the line.
    #ended(keyword, words, status) {
        const code = outInt();
        const messages = this.#messages();
        if (status === OK && code === OK) {
            this.#pending = () => typedReply(keyword, words(), code, this.#changes(), messages);
            return;
        }
        const changed = status === OK ? this.#changes() : {};
        this.#pending = null;
        const reply = this.#last = typedReply(keyword, words(), code, changed, messages);
        if (status !== OK) this.#failed(status, reply.command, messages);
        if (keyword === 'new' && code === REFUSED) throw presolveRefused(reply);
        raiseFor(reply);
    }

    // The changes of the last typed call as name -> value, in the order of the solution lines.
    #changes() {
        const at = wasm._zenkor_changes(this.#handle, scratch.out);
        const count = outSize();
        const changed = {};
        const vars = wasm.HEAP32, values = wasm.HEAPF64, names = this.#names;
        for (let i = 0, record = at; i < count; i++, record += CHANGE_SIZE) {
            const variable = vars[record >> 2];
            changed[names[variable] ?? this.#nameOf(variable)] = values[(record >> 3) + 1];
        }
        return changed;
    }

    // The same as { vars, values }.
    #typedChanges() {
        const at = wasm._zenkor_changes(this.#handle, scratch.out);
        const count = outSize();
        const vars = new Int32Array(count), values = new Float64Array(count);
        const heap32 = wasm.HEAP32, heap64 = wasm.HEAPF64;
        for (let i = 0, record = at; i < count; i++, record += CHANGE_SIZE) {
            vars[i] = heap32[record >> 2];
            values[i] = heap64[(record >> 3) + 1];
        }
        return { vars, values };
    }

    // ---- listings -----------------------------------------------------------------------

    /** The value listing: name -> { value, low, high }, hidden variables left out unless
     * shown; values and bounds exact (bounds at infinity are +-Infinity). */
    variables() {
        const listed = parseListing(this.command('listvalues').lines);
        const result = {};
        const out = scratch.out;
        for (const [variable, written, low, high] of listed) {
            const handle = this.#handle;
            let entry = { value: Number(written), low, high };
            if (wasm._zenkor_find_variable(handle, putString(variable), out) === OK) {
                const v = outInt();
                if (wasm._zenkor_value(handle, v, out + 8) === OK &&
                    wasm._zenkor_bounds(handle, v, out + 8 + 8, out + 8 + 16) === OK) {
                    const heap = wasm.HEAPF64, at = (out + 8) >> 3;
                    entry = {
                        value: heap[at],
                        low: heap[at + 1] <= -INFINITE_BOUND ? -Infinity : heap[at + 1],
                        high: heap[at + 2] >= INFINITE_BOUND ? Infinity : heap[at + 2],
                    };
                }
            }
            result[variable] = entry;
        }
        return result;
    }

    /** The value listing as name -> value. */
    values() {
        const result = {};
        for (const [variable, { value }] of Object.entries(this.variables())) result[variable] = value;
        return result;
    }

    /** The formula listing, as lines of the command language. */
    formulas() {
        return this.command('listformulas').lines;
    }

    /** The formulas behind the failure of the last pre-solve, each one needed: a list of
     * { number, text }, the text as formulas() writes it; empty when the formulas do not
     * contradict each other. Throws Refused when the pre-solve ran out of time. Changes
     * nothing. */
    why() {
        const reply = this.command('why', { check: false });
        const details = { code: reply.code, command: 'why', messages: reply.messages, reply };
        if (reply.code === REFUSED) {
            const said = reply.lines.join(' ');
            throw new Refused(said ? `refused: why: ${said}` : 'refused: why', details);
        }
        if (reply.code === LINE_ERROR) throw new LineError('line in error: why', details);
        const named = reply.lines.map((line) => REPLY_OF_WHY.exec(line));
        if (named.includes(null) || named.length !== reply.code) {
            throw new ZenkorError(`why replied ${reply.code} after ${named.length} lines that are not all ` +
                                  `formulas: ${JSON.stringify(reply.lines)}`, details);
        }
        return named.map((m) => ({ number: Number(m[1]), text: m[2] }));
    }

    /** The status report as an object: 'max weight', 'epsilon', 'timeout', '# formulas', ... */
    status() {
        const report = {};
        for (const line of this.command('status').lines) {
            const colon = line.indexOf(':');
            if (colon < 0) continue;
            const key = line.slice(0, colon).trim(), value = line.slice(colon + 1).trim();
            if (!value) continue;
            report[key] = value !== '' && Number.isFinite(Number(value)) ? Number(value) : value;
        }
        return report;
    }
}

// The Reply of a typed call, as the line it stands for ("new a.v", "val 10").
function typedReply(keyword, words, code, changed, messages) {
    const line = keyword === 'new' ? ['new', ...words].join(' ') : ['val', ...words.map(number)].join(' ');
    return new Reply(line, code, Object.keys(changed).length ? [changed] : [], [], messages);
}

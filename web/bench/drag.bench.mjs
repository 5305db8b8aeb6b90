// Drags in node: the WebAssembly module through the package's Solver against @lume/kiwi, the
// Cassowary solver in JavaScript, on the shapes of the other drag benchmarks (bench/bench_lib.sh's
// shared_model and shared_drags): the chain of 5,000, the 30x30 grid, the 1,000 boxes, every
// variable moving on each drag.
//
//     node bench/drag.bench.mjs        (in <build>/package, after npm ci there; make bench-web)
//
// Ours: the model's lines through command() ("read"), its "new" line's variables announced
// ("presolve"), and each drag timed two ways: through the typed path, move() to the changed
// values copied out as typed arrays (as bench/api_drag.cpp times the C API), and through
// drag(), to the object name -> value it returns. Kiwi, as bench/kiwi_drag.py drives it: every formula a required constraint,
// the dragged variables edit variables of strength strong (added first), each drag a
// suggestValue per edit variable plus one updateVariables ("solve"), then every variable's
// value read ("+read", the figure the ratio uses). After the pre-solve and after every drag,
// every variable's value (ours the last one seen, every variable starting at 0) must equal
// Kiwi's to 1e-6; "agree" counts the states where all did.
//
// Target: ours/Kiwi (+read) at most 0.5x on all three shapes.
//
// WEB_BENCH_DRAGS (default 100) sets the drags per shape, WEB_BENCH_REPEATS (default 3) the
// runs, of which the least median counts, WEB_BENCH_SHAPES (default "chain:5000 grid:30
// boxes:1000") the shapes. The exit code is nonzero when a side failed or they disagreed.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import * as kiwi from '@lume/kiwi';

import { Solver } from '../zenkor.js';

const here = dirname(fileURLToPath(import.meta.url));
const drags = Number(process.env.WEB_BENCH_DRAGS ?? 100);
const repeats = Number(process.env.WEB_BENCH_REPEATS ?? 3);
const shapes = (process.env.WEB_BENCH_SHAPES ?? 'chain:5000 grid:30 boxes:1000').split(/\s+/).filter(Boolean);
const TOLERANCE = 1e-6;

function sourceDir() {
    if (process.env.ZENKOR_SOURCE_DIR) return process.env.ZENKOR_SOURCE_DIR;
    for (let folder = here; folder !== dirname(folder); folder = dirname(folder))
        if (existsSync(join(folder, 'bench', 'bench_lib.sh'))) return folder;
    throw new Error('no source tree above the benchmark: set ZENKOR_SOURCE_DIR');
}

// The shared model and drags of a shape, from bench_lib.sh.
function shared(what, shape, count) {
    const run = spawnSync('bash', ['-c', `source "$0"; ${what} "$1" "$2"`, join(sourceDir(), 'bench', 'bench_lib.sh'), shape, String(count)],
                          { encoding: 'utf8', maxBuffer: 1 << 28 });
    if (run.status !== 0) throw new Error(`${what} ${shape} ${count}: ${run.stderr}`);
    return run.stdout.split('\n').filter(Boolean);
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const now = () => performance.now();

// ---- ours -------------------------------------------------------------------------------------

// One run of ours: through drag() and its object of changes, or (`typed`) through the typed
// path, the dragged variables announced once by handle and each drag a move() whose changes
// come as a pair of typed arrays.
function ours(model, given, typed) {
    const z = new Solver();
    const names = model[model.length - 1].split(/\s+/).slice(1);
    let start = now();
    let dropped = 0;
    for (const line of model.slice(0, -1)) if (z.command(line).code === -2) dropped++;
    const readMs = now() - start;
    start = now();
    const handles = names.map((n) => z.variable(n));
    if (typed) z.announce(handles); else z.new(...names);
    const presolveMs = now() - start;
    const values = z.values();
    const states = [{ ...values }];
    const times = [], moved = [];
    const nameOf = [];
    for (const drag of given) {
        if (typed) {
            start = now();
            const changed = z.move(drag);
            times.push(now() - start);
            moved.push(changed.vars.length);
            changed.vars.forEach((v, i) => { values[nameOf[v] ??= z.variableName(v)] = changed.values[i]; });
        } else {
            const asked = {};
            names.forEach((n, i) => { asked[n] = drag[i]; });
            start = now();
            const changed = z.drag(asked);
            times.push(now() - start);
            moved.push(Object.keys(changed).length);
            Object.assign(values, changed);
        }
        states.push({ ...values });
    }
    z.close();
    return { readMs, presolveMs, times, moved, states, dropped };
}

// ---- Kiwi -------------------------------------------------------------------------------------

const LINEAR = /^add\d*\s+(.*)\s(=|>=|<=)\s(\S+)$/;

function theirs(model, given) {
    const names = model[model.length - 1].split(/\s+/).slice(1);
    let start = now();
    const variables = new Map();
    const variable = (n) => {
        if (!variables.has(n)) variables.set(n, new kiwi.Variable(n));
        return variables.get(n);
    };
    const constraints = model.slice(0, -1).map((line) => {
        const [, terms, op, constant] = LINEAR.exec(line) ?? [];
        if (!terms) throw new Error(`not a linear formula: ${line}`);
        const words = terms.split(/\s+/);
        const pairs = [];
        for (let i = 0; i < words.length; i += 2) pairs.push([Number(words[i]), variable(words[i + 1])]);
        const operator = op === '=' ? kiwi.Operator.Eq : op === '>=' ? kiwi.Operator.Ge : kiwi.Operator.Le;
        return new kiwi.Constraint(new kiwi.Expression(...pairs), operator, Number(constant), kiwi.Strength.required);
    });
    const edits = names.map(variable);
    const constructMs = now() - start;
    start = now();
    const solver = new kiwi.Solver();
    for (const edit of edits) solver.addEditVariable(edit, kiwi.Strength.strong);
    for (const constraint of constraints) solver.addConstraint(constraint);
    solver.updateVariables();
    const addMs = now() - start;
    const every = [...variables.values()];
    const read = () => Object.fromEntries(every.map((v) => [v.name(), v.value()]));
    const states = [read()];
    const solve = [], withRead = [];
    for (const drag of given) {
        start = now();
        edits.forEach((edit, i) => solver.suggestValue(edit, drag[i]));
        solver.updateVariables();
        const solved = now();
        const snapshot = new Array(every.length);
        for (let i = 0; i < every.length; i++) snapshot[i] = every[i].value();
        const done = now();
        solve.push(solved - start);
        withRead.push(done - start);
        states.push(Object.fromEntries(every.map((v, i) => [v.name(), snapshot[i]])));
    }
    return { constructMs, addMs, solve, withRead, states, variables: every.length, constraints: constraints.length };
}

// Every state of ours against Kiwi's: [states that agreed, states, the first difference].
function agreement(mine, kiwiStates) {
    let agreed = 0, first = null;
    mine.forEach((state, k) => {
        let bad = 0;
        for (const [n, value] of Object.entries(kiwiStates[k])) {
            const our = state[n] ?? 0;
            if (!(Math.abs(our - value) <= TOLERANCE)) {
                bad++;
                first ??= `${k === 0 ? 'after the pre-solve' : `after drag ${k}`}: ${n} is ${our} here, ${value} in Kiwi`;
            }
        }
        for (const n of Object.keys(state)) {
            if (!(n in kiwiStates[k])) {
                bad++;
                first ??= `${n} is not a variable of Kiwi's model`;
            }
        }
        if (bad === 0) agreed++;
    });
    return [agreed, mine.length, first];
}

// ---- the runs ---------------------------------------------------------------------------------

const fixed = (value, digits = 1) => (value === undefined ? '-' : value.toFixed(digits));
console.log(`web drag: the WebAssembly module through zenkor.js against @lume/kiwi ${kiwiVersion()} in node ` +
            `${process.version}; ${drags} drags per shape, best median of ${repeats} runs`);
const rows = [];
let status = 0;
for (const shape of shapes) {
    const [kind, size] = shape.split(':');
    const model = shared('shared_model', kind, size);
    const given = shared('shared_drags', kind, drags).map((line) => line.split(/\s+/).slice(1).map(Number));
    const runs = { typed: [], ours: [], kiwi: [] };
    for (let run = 0; run < repeats; run++) {
        runs.typed.push(ours(model, given, true));
        runs.ours.push(ours(model, given, false));
        runs.kiwi.push(theirs(model, given));
    }
    const best = (list, key) => Math.min(...list.map((r) => median(r[key])));
    const least = (list, key) => Math.min(...list.map((r) => r[key]));
    const [agreed, checked, first] = agreement(runs.typed[0].states, runs.kiwi[0].states);
    const same = [...runs.typed, ...runs.ours].every((r) => JSON.stringify(r.states) === JSON.stringify(runs.typed[0].states));
    if (agreed !== checked || !same || runs.typed[0].dropped) status = 1;
    rows.push({
        label: `${kind} ${size}`, vars: runs.kiwi[0].variables, moved: Math.min(...runs.typed[0].moved),
        typed: best(runs.typed, 'times'), ours: best(runs.ours, 'times'),
        solve: best(runs.kiwi, 'solve'), read: best(runs.kiwi, 'withRead'),
        agree: `${agreed}/${checked}`, first, same, dropped: runs.typed[0].dropped,
        readMs: least(runs.typed, 'readMs'), presolveMs: least(runs.typed, 'presolveMs'),
        constructMs: least(runs.kiwi, 'constructMs'), addMs: least(runs.kiwi, 'addMs'),
    });
}

const line = (...cells) => console.log(cells.map((c, i) => String(c)[i ? 'padStart' : 'padEnd'](i ? 10 : 11)).join(' '));
console.log();
line('shape', 'vars', 'moved', 'ours us', 'ours us', 'Kiwi us', 'Kiwi us', 'ours/Kiwi', 'ours/Kiwi', 'agree');
line('', '', '(min)', '(typed)', '(drag())', '(solve)', '(+read)', '(typed)', '(drag())', '');
for (const r of rows) {
    line(r.label, r.vars, r.moved, fixed(r.typed * 1000), fixed(r.ours * 1000), fixed(r.solve * 1000),
         fixed(r.read * 1000), `${(r.typed / r.read).toPrecision(3)}x`, `${(r.ours / r.read).toPrecision(3)}x`, r.agree);
}
console.log('  (medians per drag; ours typed: move() to its changes copied out as typed arrays; ours');
console.log('   drag(): to the object name -> value it returns; Kiwi: suggestValue + updateVariables,');
console.log('   "+read" with every variable\'s value read afterwards, the figure both ratios use; moved:');
console.log('   our fewest changed values in a drag; agree: states, the pre-solve\'s and each drag\'s,');
console.log(`   where every value matched Kiwi's to ${TOLERANCE}; both of our paths gave the same states)`);
for (const r of rows) {
    if (r.first) console.log(`  ${r.label}: first difference ${r.first}`);
    if (!r.same) console.log(`  ${r.label}: the runs of ours gave different values`);
    if (r.dropped) console.log(`  ${r.label}: we dropped ${r.dropped} formulas as redundant`);
}
console.log();
console.log('build (ms): ours = the formulas through command() + the announcement\'s pre-solve;');
console.log('Kiwi = constraint objects + adding them (edit variables first) + the first updateVariables');
line('shape', 'read', 'presolve', 'ours', 'Kiwi', 'ours/Kiwi');
for (const r of rows) {
    const mine = r.readMs + r.presolveMs, theirsMs = r.constructMs + r.addMs;
    line(r.label, fixed(r.readMs), fixed(r.presolveMs), fixed(mine), fixed(theirsMs), `${(mine / theirsMs).toPrecision(3)}x`);
}
console.log();
for (const r of rows) {
    console.log(`ours/Kiwi in node on ${r.label}: ${(r.typed / r.read).toPrecision(3)}x typed, ` +
                `${(r.ours / r.read).toPrecision(3)}x drag() (against +read; target: at most 0.5x)`);
}
process.exit(status);

function kiwiVersion() {
    const manifest = join(resolve(here, '..'), 'node_modules', '@lume', 'kiwi', 'package.json');
    return existsSync(manifest) ? JSON.parse(readFileSync(manifest, 'utf8')).version : '(version unknown)';
}

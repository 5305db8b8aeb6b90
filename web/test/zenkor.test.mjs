// The package against the built module, under node's test runner:
//
//     node --test test/zenkor.test.mjs        (in the assembled package, <build>/package)
//
// The client cases are those both Python clients pass (clients/python/test_zenkor.py), in
// JavaScript terms: values are numbers, exact as the in-process Python module's are; a bad
// name or value throws TypeError (not a string, not a number) or RangeError (a wrong one).
// Then what only this package has: several solvers in one module, the end of a solver, the
// memory that close() gives back, and the README's example.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as zenkor from '../zenkor.js';
import { LineError, Refused, Reply, Solver, SolverEnded, ZenkorError, memoryInUse } from '../zenkor.js';
import { LINKAGE, LINKAGE_START, PAGE, assertValues } from './helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The source tree: $ZENKOR_SOURCE_DIR, else the first folder above this one with web/zenkor.js.
function sourceDir() {
    if (process.env.ZENKOR_SOURCE_DIR) return process.env.ZENKOR_SOURCE_DIR;
    for (let folder = here; folder !== dirname(folder); folder = dirname(folder))
        if (existsSync(join(folder, 'web', 'zenkor.js'))) return folder;
    throw new Error('no source tree above the tests: set ZENKOR_SOURCE_DIR');
}

// A solver that the test closes at its end, whatever happens.
function solver(t, options) {
    const z = new Solver(options);
    t.after(() => z.close());
    return z;
}

function linkage(t) {
    const z = solver(t);
    for (const [variable, value] of Object.entries(LINKAGE_START)) z.set(variable, value);
    for (const formula of LINKAGE) z.add(formula);
    return z;
}

describe('client cases', () => {
    test('adding', (t) => {
        const z = solver(t);
        assert.deepEqual(PAGE.map((f) => z.add(f)), [1, 2, 3, 4, 5, 6]);
        assert.equal(z.addOr('1 c.x -1 b.l = 10'), 7);
        assert.equal(z.add('1 w.v >= 1', 7), 8);
        assert.ok(z.formulas().includes('add7 1 w.v >= 1'));
        assert.equal(z.add('2 q.v -2 q.v = 0'), null);                 // dropped as redundant
        // A warning does not refuse the formula; it comes with the reply.
        assert.equal(z.add('1 h.v > 2'), 10);
        assert.match(z.last.messages, /Please use '>=' instead of '>'/);
        // A formula of the wrong shape is refused, with the solver's reason.
        assert.throws(() => z.add('2 a.l 3 = 5'), (e) => {
            assert.ok(e instanceof Refused && e instanceof ZenkorError);
            assert.equal(e.code, -1);
            assert.equal(e.command, 'add 2 a.l 3 = 5');
            assert.match(e.messages, /Formel 11 ist nicht korrekt aufgebaut/);
            assert.match(e.message, /Formel 11/);
            return true;
        });
        assert.equal(z.status()['# formulas'], 9);
    });

    test('solving', (t) => {
        const z = solver(t);
        for (const f of PAGE) z.add(f);
        z.addOr('1 c.x -1 b.l = 10');
        assertValues(z.new('c.x'), { 'b.r': 60, 'a.r': 30, 'b.l': 40, 'c.x': 15 });
        assert.equal(z.last.command, 'new c.x');
        assertValues(z.val(75), { 'b.r': 85, 'b.l': 65, 'c.x': 75 });
        // The Reply of a typed call stands for its line, its changes one block.
        assert.ok(z.last instanceof Reply);
        assert.equal(z.last.command, 'val 75');
        assert.equal(z.last.code, 0);
        assertValues(z.last.solutions, [{ 'b.r': 85, 'b.l': 65, 'c.x': 75 }]);
        assert.deepEqual(z.new('a.l'), {});                             // no pre-solve again
        assertValues(z.val(50), { 'a.l': 40, 'b.r': 100, 'a.r': 70, 'b.l': 80, 'c.x': 90 });
        assertValues(z.variables(), {
            'a.l': { value: 40, low: 0, high: 40 }, 'b.r': { value: 100, low: 60, high: 100 },
            'a.r': { value: 70, low: 30, high: 70 }, 'b.l': { value: 80, low: 40, high: 80 },
            'c.x': { value: 90, low: -Infinity, high: Infinity } });
        assert.equal(z.values()['c.x'], 90);
        // The text path gives the same values, as numbers.
        const reply = z.command('val 45');
        assert.deepEqual(reply.solutions, [{ 'a.l': 40 }]);
    });

    test('dragging', (t) => {
        const z = linkage(t);
        assertValues(z.drag({ 'b.x': 14, 'b.y': 14 }), { 'b.x': 14, 'b.y': 14, 'c.x': 57, 'c.y': 40, 'd.x': 60 });
        assertValues(z.drag(new Map([['b.x', 20], ['b.y', 0]])), { 'b.x': 20, 'b.y': 0, 'c.x': 51, 'c.y': 39 });
        assertValues(z.drag({ 'b.x': 0, 'b.y': -20 }), { 'b.x': 0, 'b.y': -20, 'c.x': 27, 'c.y': 22 });
        const values = z.values();
        assertValues([values['c.x'], values['c.y']], [27, 22]);
        assertValues(z.variables()['d.x'], { value: 60, low: 60, high: 60 });   // fixed by its P= formula
    });

    test('numbers reach the solver as written', (t) => {
        // The command language has no exponent: 1e-05 would be read as the name 1e, then a
        // minus sign and 5.
        const z = solver(t);
        z.set('a.v', 1e-05);
        z.set('b.v', -2.5);
        z.set('c.v', 123456.75);
        assert.deepEqual(z.values(), { 'a.v': 1e-05, 'b.v': -2.5, 'c.v': 123456.75 });  // exact
        for (const [bad, error] of [[NaN, RangeError], [Infinity, RangeError], [true, TypeError], ['3', TypeError]])
            assert.throws(() => z.set('d.v', bad), error, String(bad));
        assert.throws(() => z.set('1.5', 2), RangeError);                      // a number, not a name
    });

    test('bad names and values of a drag', (t) => {
        // Each is refused before it reaches the solver, and the solver goes on as before.
        const z = solver(t);
        z.add('1 a.v 1 b.v = 30');
        const cases = [[() => z.drag({ '1.5': 2 }), RangeError], [() => z.drag({ 'a v': 2 }), RangeError],
                       [() => z.new('a.v', 7), TypeError], [() => z.drag({ 'a.v': NaN }), RangeError],
                       [() => z.drag({ 'a.v': '3' }), TypeError], [() => z.val(true), TypeError]];
        for (const [call, error] of cases) assert.throws(call, error, String(call));
        assertValues(z.drag({ 'a.v': 12 }), { 'a.v': 12, 'b.v': 18 });
    });

    test('deleting', (t) => {
        const z = solver(t);
        assert.equal(z.add('1 a.v 1 b.v = 30'), 1);
        assert.equal(z.add('1 a.v = 10'), 2);
        assertValues(z.drag({ 'b.v': 0 }), { 'a.v': 10, 'b.v': 20 });
        z.delete(2);
        // The bounds that formula 2 set are opened again: a.v may move now.
        assertValues(z.drag({ 'a.v': 15 }), { 'a.v': 15, 'b.v': 15 });
        for (const item of [2, 'a.v']) {                // no formula 2 any more; a.v is still used
            assert.throws(() => z.delete(item), (e) => e instanceof Refused && e.code === -1, String(item));
        }
        z.set('u.v', 4);
        z.delete('u.v');
        assert.ok(!('u.v' in z.values()));
        assert.equal(z.status()['# formulas'], 1);
    });

    test('names after deleted variables', (t) => {
        // Deleting formula 1 deletes a.v and b.v, unless the solver keeps unused variables:
        // the variables made next may take their handles, and must come with their own names.
        for (const [persistent, kept] of [[false, {}], [true, { 'a.v': 5, 'b.v': 25 }]]) {
            const z = solver(t, { persistent });
            z.add('1 a.v 1 b.v = 30');
            assertValues(z.drag({ 'a.v': 5 }), { 'a.v': 5, 'b.v': 25 });
            z.delete(1);
            z.add('1 c.v 1 d.v = 10');
            const changed = z.drag({ 'c.v': 3 });
            assertValues({ 'c.v': changed['c.v'], 'd.v': changed['d.v'] }, { 'c.v': 3, 'd.v': 7 });
            for (const key of Object.keys(changed)) assert.ok(['c.v', 'd.v', ...Object.keys(kept)].includes(key), key);
            assertValues(z.values(), { ...kept, 'c.v': 3, 'd.v': 7 });
        }
    });

    test('contradiction', (t) => {
        const z = solver(t);
        z.add('1 a.v >= 10');
        z.add('1 a.v <= 5');
        assert.throws(() => z.new('a.v'), (e) => {
            assert.ok(e instanceof Refused);
            assert.equal(e.code, -1);
            assert.equal(e.command, 'new a.v');
            assert.deepEqual(e.reply.solutions, []);
            return true;
        });
        assert.throws(() => z.val(7), Refused);                                 // until a pre-solve works
        z.delete(2);
        assertValues(z.drag({ 'a.v': 7 }), { 'a.v': 10 });                      // clamped to a.v >= 10
    });

    test('why', (t) => {
        // Each case: the formulas, and the numbers of those why() names, every one needed.
        const cases = [
            // a.l >= 0 and a.r = a.l + 30 put a.r at 30 at least: the last formula cannot hold,
            // and box b and the caption play no part.
            ['bounds', [...PAGE, '1 a.r <= 20'], [1, 3, 7]],
            // No bound is derived from open bounds; x + y cannot be 10 and 12 at once, and
            // x - y = 2 agrees with either of them alone.
            ['no common solution', ['1 x.v 1 y.v = 10', '1 x.v -1 y.v = 2', '1 x.v 1 y.v = 12'], [1, 3]],
            ['consistent', PAGE, []],
        ];
        for (const [label, formulas, named] of cases) {
            const z = solver(t);
            const numbers = formulas.map((f) => z.add(f));
            if (named.length) {
                assert.throws(() => z.new('a.l'), /why\(\) names the formulas/, label);
            } else {
                z.new('a.l');
            }
            const values = z.variables(), listing = z.formulas();
            const expected = named.map((n) => ({ number: numbers[n - 1], text: `add0 ${formulas[n - 1]}` }));
            assert.deepEqual(z.why(), expected, label);
            // The texts are those of the formula listing, and why changes nothing.
            for (const { text } of expected) assert.ok(listing.includes(text), text);
            assert.deepEqual([z.variables(), z.formulas()], [values, listing], label);
            assert.deepEqual(z.why(), expected, label);
        }
        assert.deepEqual(solver(t).why(), []);                                  // before any pre-solve
    });

    test('why after a timeout', (t) => {
        // The lower bounds creep round the cycle for longer than the timeout allows: a pre-solve
        // that ran out of time has no contradiction to name.
        const z = solver(t);
        z.set('timeout', 1);
        for (const variable of ['a.v', 'b.v', 'c.v']) z.set(variable, 9000000);
        for (const f of ['1 a.v -1 b.v >= 0.02', '1 b.v -1 c.v >= 0.02', '1 c.v -1 a.v >= 0.02', '1 a.v >= 0'])
            z.add(f);
        assert.throws(() => z.new('a.v'), Refused);
        assert.throws(() => z.why(), (e) => e instanceof Refused && e.code === -1 && /ran out of time/.test(e.message));
    });

    test('decimals', (t) => {
        // x = 3 y: given x = 10, y is 10/3, written back in whole units or with three or two
        // decimals (asked for at the start, or later with set()); then y is dragged to 4
        // (x = 12), or to 2.5 (x = 7.5).
        const cases = [[0, false, { 'x.v': 10, 'y.v': 3 }, 4, { 'y.v': 4, 'x.v': 12 }],
                       [3, false, { 'x.v': 10, 'y.v': 3.333 }, 2.5, { 'y.v': 2.5, 'x.v': 7.5 }],
                       [2, true, { 'x.v': 10, 'y.v': 3.33 }, 2.5, { 'y.v': 2.5, 'x.v': 7.5 }]];
        for (const [decimals, later, solved, y, dragged] of cases) {
            const z = solver(t, { decimals: later ? 0 : decimals });
            if (later) {
                z.set('decimals', decimals);
                assert.deepEqual(z.values(), {});                               // a setting, no variable
            }
            assert.equal(z.decimals, decimals);
            z.add('1 x.v -3 y.v = 0');
            z.new('x.v');
            const results = [z.val(10), z.values(), z.drag({ 'y.v': y }), z.values()];
            for (const [result, expected] of [[results[0], solved], [results[1], solved], [results[2], dragged], [results[3], dragged]]) {
                for (const [key, value] of Object.entries(expected)) assert.ok(Math.abs(result[key] - value) < 1e-9, `${key}: ${result[key]}`);
            }
        }
        for (const bad of [-1, 10, 2.5, true, '3']) {
            assert.throws(() => new Solver({ decimals: bad }), RangeError, String(bad));
            const z = solver(t);
            assert.throws(() => z.set('decimals', bad), RangeError, String(bad));
        }
    });

    test('line in error', (t) => {
        const z = solver(t);
        z.add('1 a.v = 2');
        for (const line of ['add 1 b.v # 3', 'val x.v', 'hide 3', 'rmode sideways', 'exit now']) {
            assert.throws(() => z.command(line), (e) => e instanceof LineError && e.code === -10 && e.reply.code === -10, line);
        }
        // The solver reads the next line normally, and the broken formula is gone.
        assert.equal(z.command('status', { check: false }).code, 0);
        assert.equal(z.status()['# formulas'], 1);
        assert.equal(z.command('add 1 c.v # 3', { check: false }).code, -10);
        // Lines that would put the replies out of step are not sent.
        for (const line of ['new a.v\nval 3', 'import more.zk']) assert.throws(() => z.command(line), RangeError, line);
        assert.equal(z.command('listvalues').code, 0);
    });
});

describe('the module', () => {
    test('solvers are independent', (t) => {
        // Two solvers in one module, line by line in turn, each with its own model.
        const one = solver(t), two = solver(t);
        assert.deepEqual([one.add('1 a.v 1 b.v = 30'), two.add('1 a.v -1 b.v = 4')], [1, 1]);
        assert.deepEqual([one.add('1 b.v >= 5'), two.add('1 c.v = 1')], [2, 2]);
        for (const [x, first, second] of [[10, { 'a.v': 10, 'b.v': 20 }, { 'a.v': 10, 'b.v': 6, 'c.v': 1 }],
                                          [40, { 'a.v': 25, 'b.v': 5 }, { 'a.v': 40, 'b.v': 36 }]]) {
            assertValues(one.drag({ 'a.v': x }), first);
            assertValues(two.drag({ 'a.v': x }), second);
        }
        one.close();
        assertValues(two.values(), { 'a.v': 40, 'b.v': 36, 'c.v': 1 });
    });

    test('ending the solver', (t) => {
        // "quit" and "exit" end a solver as they end the program, close() closes it; every
        // later call throws SolverEnded, and another solver goes on.
        const other = solver(t);
        other.add('1 a.v = 2');
        const closing = new Solver();
        closing.close();
        const ended = [closing];
        for (const line of ['quit', 'exit']) {
            const z = solver(t);
            z.add('1 a.v = 2');
            assert.throws(() => z.command(line), (e) => {
                assert.ok(e instanceof SolverEnded);
                assert.equal(e.code, null);
                assert.equal(e.status, 'ZENKOR_ERROR_ENDED');
                return true;
            });
            assert.ok(z.closed);
            ended.push(z);
        }
        for (const z of ended) {
            for (const call of [() => z.command('listvalues'), () => z.new('a.v'), () => z.val(3),
                                () => z.drag({ 'a.v': 3 }), () => z.values(), () => z.why()])
                assert.throws(call, SolverEnded, String(call));
            z.close();                                                          // twice is harmless
        }
        assertValues(other.drag({ 'b.v': 1 }), { 'a.v': 2, 'b.v': 1 });        // the pre-solve's a.v too
        assertValues(other.values(), { 'a.v': 2, 'b.v': 1 });
    });

    test('the typed path', (t) => {
        // The linkage's drags by handle, the changes as typed arrays: the values of the drags by
        // name, handle for handle.
        const byName = linkage(t), byHandle = linkage(t);
        const [bx, by] = ['b.x', 'b.y'].map((n) => byHandle.variable(n));
        assert.equal(byHandle.find('b.x'), bx);
        assert.equal(byHandle.find('q.v'), null);
        assert.equal(byHandle.variableName(by), 'b.y');
        assert.equal(byHandle.variableName(99999), null);
        const named = (changes) => Object.fromEntries(Array.from(changes.vars, (v, i) => [byHandle.variableName(v), changes.values[i]]));
        const announced = byHandle.announce([bx, by]);
        assert.ok(announced.vars instanceof Int32Array && announced.values instanceof Float64Array);
        assert.deepEqual(named(announced), byName.new('b.x', 'b.y'));
        for (const [x, y] of [[14, 14], [20, 0], [0, -20]]) {
            const moved = byHandle.move(new Float64Array([x, y]));
            assert.deepEqual(named(moved), byName.val(x, y));
        }
        assert.equal(byHandle.last.command, 'val 0 -20');
        assertValues(byHandle.read(byHandle.find('c.x')), { value: 27, low: -Infinity, high: Infinity });
        assert.deepEqual(byHandle.read(byHandle.find('d.x')), { value: 60, low: 60, high: 60 });
        assert.equal(byHandle.read(99999), null);
        // A handle that names no variable, a value too many, a value that is no number.
        assert.throws(() => byHandle.announce([99999]), (e) => e.status === 'ZENKOR_ERROR_NO_VARIABLE' && !(e instanceof SolverEnded));
        assert.throws(() => byHandle.move([1, 2, 3]), LineError);
        assert.throws(() => byHandle.move([NaN, 1]), RangeError);
        assert.throws(() => byHandle.variable('a v'), RangeError);
        byHandle.add('1 b.x >= 30');                                            // beyond the crank
        assert.throws(() => byHandle.announce([bx, by]), Refused);
    });

    test('close gives the memory back', () => {
        // Solvers with a model and a drag each, open at once, then closed: the module's heap
        // holds what it held before they were opened, to the byte, however often it is done.
        const round = (count) => {
            const solvers = Array.from({ length: count }, () => new Solver());
            solvers.forEach((z, i) => {
                for (let k = 0; k < 200; k++) z.add(`1 x${k + 1}.v -1 x${k}.v = ${i + 1}`);
                z.drag({ 'x0.v': 5 });
                z.why();
            });
            const during = memoryInUse();
            solvers.forEach((z) => z.close());
            return during;
        };
        round(1);                                                                // the runtime's first allocations
        const before = memoryInUse();
        const during = round(4);
        assert.ok(during > before + 4 * 100000, `${during} bytes with four solvers, ${before} before`);
        assert.equal(memoryInUse(), before);
        round(4);
        assert.equal(memoryInUse(), before);
    });

    test('version and status names', () => {
        assert.equal(zenkor.version, '11.8');
        assert.equal(zenkor.statusName(-3), 'ZENKOR_ERROR_ENDED');
        assert.equal(zenkor.number(1e-05), '0.00001');
        assert.equal(zenkor.number(-0), '0');
        assert.equal(zenkor.number(123456.75), '123456.75');
    });

    test('the README example', (t) => {
        // The README's section "Zenkor in the browser" shows a program and what it prints:
        // both must hold. It runs as a module of this package, which imports itself by its name.
        const readme = readFileSync(join(sourceDir(), 'README.md'), 'utf8');
        const section = readme.slice(readme.indexOf('## Zenkor in the browser'));
        const [, program, output] = /```js\n([\s\S]*?)```\n[\s\S]*?```\n([\s\S]*?)```/.exec(section) ?? [];
        assert.ok(program, 'the README shows no JavaScript program');
        const file = join(here, '..', `readme-example-${process.pid}.mjs`);
        writeFileSync(file, program);
        t.after(() => rmSync(file, { force: true }));
        const run = spawnSync(process.execPath, [file], { encoding: 'utf8', timeout: 60000 });
        assert.equal(run.stderr, '');
        assert.equal(run.stdout, output);
    });
});

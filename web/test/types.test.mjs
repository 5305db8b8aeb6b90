// The package's TypeScript declarations (zenkor.d.ts) against the module:
//
//     node test/types.test.mjs        (in <build>/package, after npm ci there)
//
// consumer.ts, a program that uses every declared function and member, and expects the type
// errors it marks, compiles with tsc --strict, importing the package by its name as a
// consumer does; and the declared classes, functions and constants are the module's exports,
// and the declared members of Solver, Reply and ZenkorError those it has, neither side with
// one the other lacks. Exits with 77 (CTest's skip), saying why, without typescript.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as zenkor from '../zenkor.js';

const here = dirname(fileURLToPath(import.meta.url));
const packageDir = resolve(here, '..');
const require = createRequire(join(packageDir, 'package.json'));
let ts;
try {
    ts = require('typescript');
} catch (error) {
    console.log(`types test skipped: no typescript (npm ci in ${packageDir} installs it): ${error.message.split('\n')[0]}`);
    process.exit(77);
}

test('a program written against the declarations compiles', () => {
    const tsc = join(dirname(require.resolve('typescript/package.json')), 'bin', 'tsc');
    const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--module', 'node16',
                                             '--moduleResolution', 'node16', join(here, 'consumer.ts')],
                          { cwd: packageDir, encoding: 'utf8', timeout: 120000 });
    assert.equal(run.stdout + run.stderr, '');
    assert.equal(run.status, 0);
});

test('the declarations are the module', () => {
    const file = join(packageDir, 'zenkor.d.ts');
    const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.ES2022, true);
    const values = [], members = {};
    for (const statement of source.statements) {
        if (ts.isClassDeclaration(statement) || ts.isFunctionDeclaration(statement)) values.push(statement.name.text);
        if (ts.isVariableStatement(statement)) values.push(...statement.declarationList.declarations.map((d) => d.name.text));
        if (ts.isClassDeclaration(statement)) {
            members[statement.name.text] = statement.members.filter((m) => m.name && !ts.isConstructorDeclaration(m))
                                                           .map((m) => m.name.text);
        }
    }
    assert.deepEqual(values.sort(), Object.keys(zenkor).sort());
    // The members each class has: its prototype's (methods and getters), up to Object or
    // Error, and the fields an instance has.
    const z = new zenkor.Solver();
    const instances = { Solver: z, Reply: new zenkor.Reply('x', 0, [], [], ''), ZenkorError: new zenkor.ZenkorError('x') };
    z.close();
    for (const [name, instance] of Object.entries(instances)) {
        const found = new Set(Object.keys(instance));
        for (let proto = Object.getPrototypeOf(instance); proto !== Object.prototype && proto !== Error.prototype;
             proto = Object.getPrototypeOf(proto)) {
            for (const key of Object.getOwnPropertyNames(proto)) if (key !== 'constructor') found.add(key);
        }
        if (name === 'ZenkorError') found.delete('name');                    // Error's, set per class
        assert.deepEqual([...found].sort(), [...members[name]].sort(), name);
    }
});

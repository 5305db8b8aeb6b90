// The demo page in a real browser: Debian's Chromium, headless, driven by playwright-core
// (with the system's browser; playwright downloads none), the page served by
// `python3 -m http.server` from the assembled package.
//
//     node test/page.test.mjs        (in <build>/package, after npm ci there)
//
// The crank of the linkage is dragged with mouse events; the drags the page sent are then
// replayed through the Python pipe client (clients/python/zenkor.py, running $ZENKOR), and the
// coupler point must be drawn exactly where that solver puts it. The page layout's box is
// dragged the same way; then a contradicting formula is added in the page, and the formulas
// that why() names must be listed, and go again when it is removed. No console error may occur.
// A screenshot is saved to $ZENKOR_WEB_SCREENSHOT (default <build>/demo.png).
//
// Exits with 77 (CTest's skip), saying why, without python3, $ZENKOR, Chromium or
// playwright-core.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const packageDir = resolve(here, '..');
const screenshot = process.env.ZENKOR_WEB_SCREENSHOT ?? join(packageDir, '..', 'demo.png');

function skip(why) {
    console.log(`page test skipped: ${why}`);
    process.exit(77);
}

// The browser: $CHROMIUM, else Debian's binary behind /usr/bin/chromium (whose wrapper script
// only adds flags), else chromium on the PATH.
function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const candidate of ['/usr/lib/chromium/chromium', '/usr/bin/chromium'])
        if (existsSync(candidate)) return candidate;
    const which = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
    return which.status === 0 ? which.stdout.trim() : null;
}

function sourceDir() {
    if (process.env.ZENKOR_SOURCE_DIR) return process.env.ZENKOR_SOURCE_DIR;
    for (let folder = here; folder !== dirname(folder); folder = dirname(folder))
        if (existsSync(join(folder, 'web', 'zenkor.js'))) return folder;
    return null;
}

let chromium;
try {
    ({ chromium } = createRequire(join(packageDir, 'package.json'))('playwright-core'));
} catch (error) {
    skip(`no playwright-core (npm ci in ${packageDir} installs it): ${error.message.split('\n')[0]}`);
}
const executablePath = findChromium();
if (!executablePath) skip('no Chromium (Debian chromium)');
const source = sourceDir();
if (!source) skip('no source tree above the tests: set ZENKOR_SOURCE_DIR');
if (!process.env.ZENKOR || !existsSync(process.env.ZENKOR)) skip('$ZENKOR names no solver program for the Python client');
if (spawnSync('python3', ['-c', 'pass']).status !== 0) skip('no python3');

// ---- the server, the browser and the page --------------------------------------------------

let server, browser, page, origin;
const problems = [];  // console errors and uncaught exceptions of the page

before(async () => {
    server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', packageDir],
                   { stdio: ['ignore', 'pipe', 'pipe'] });
    origin = await new Promise((resolvePort, reject) => {
        let said = '';
        server.stdout.on('data', (data) => {
            said += data;
            const port = /port (\d+)/.exec(said);
            if (port) resolvePort(`http://127.0.0.1:${port[1]}`);
        });
        server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
    });
    browser = await chromium.launch({ executablePath, headless: true });
    page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
    page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
    await page.goto(`${origin}/demo/index.html`);
    await page.waitForFunction(() => window.zenkorDemo?.ready, null, { timeout: 30000 });
});

after(async () => {
    await browser?.close();
    server?.kill();
});

// The client coordinates of a point of a drawing given in its own units.
async function onScreen(svgId, x, y) {
    return page.evaluate(([id, px, py]) => {
        const point = new DOMPoint(px, py).matrixTransform(document.getElementById(id).getScreenCTM());
        return { x: point.x, y: point.y };
    }, [svgId, x, y]);
}

// A drawn shape: its attributes and where its middle is on the screen.
async function drawn(selector) {
    return page.$eval(selector, (shape) => {
        const box = shape.getBoundingClientRect();
        const attributes = Object.fromEntries([...shape.attributes].map((a) => [a.name, a.value]));
        return { attributes, middle: { x: box.x + box.width / 2, y: box.y + box.height / 2 } };
    });
}

// Replays a model's lines up to its first "new" line and then the drags through the Python pipe
// client; returns the reply of every drag and the values at the end.
function python(model, drags) {
    const script = `
import json, sys
sys.path.insert(0, sys.argv[1])
from zenkor import Solver, ZenkorError
model, drags = json.load(sys.stdin)
replies = []
with Solver(timeout=60) as z:
    for line in open(model).read().split("\\n"):
        z.command(line)
        if line.startswith("new"):
            break
    for values in drags:
        try:
            z.drag(values)
            replies.append(0)
        except ZenkorError as error:
            replies.append(error.code)
    print(json.dumps({"replies": replies, "values": z.values()}))
`;
    const run = spawnSync('python3', ['-c', script, join(source, 'clients', 'python')],
                          { input: JSON.stringify([model, drags]), encoding: 'utf8', timeout: 120000 });
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
}

// ---- the cases -------------------------------------------------------------------------------

test('dragging the crank draws the coupler point where the solver puts it', async () => {
    const b = await drawn('#linkage .handle[data-point="b"]');
    assert.deepEqual([Number(b.attributes['data-x']), Number(b.attributes['data-y'])], [0, 20]);
    // Round the crank from (0, 20) through (14, 14) and (20, 0) down to (0, -20), as
    // examples/linkage.zk turns it, in steps of 15 degrees.
    const targets = [];
    for (let degrees = 75; degrees >= -90; degrees -= 15) {
        const angle = (degrees * Math.PI) / 180;
        targets.push([20 * Math.cos(angle), 20 * Math.sin(angle)]);
    }
    await page.mouse.move(b.middle.x, b.middle.y);
    await page.mouse.down();
    for (const [x, y] of targets) {
        const at = await onScreen('linkage', x, -y);
        await page.mouse.move(at.x, at.y);
    }
    await page.mouse.up();

    const log = await page.evaluate(() => window.zenkorDemo.linkage.log);
    assert.equal(log.length, targets.length, 'one drag per move');
    log.forEach(({ values, reply }, i) => {
        // The page sent the position under the pointer, to a pixel.
        assert.ok(Math.abs(values['b.x'] - targets[i][0]) < 0.5 && Math.abs(values['b.y'] - targets[i][1]) < 0.5,
                  `drag ${i}: ${JSON.stringify(values)} for ${targets[i]}`);
        assert.equal(reply, 0, `drag ${i}`);
    });

    const expected = python(join(packageDir, 'demo', 'linkage.zk'), log.map(({ values }) => values));
    assert.deepEqual(expected.replies, log.map(({ reply }) => reply));
    const [cx, cy] = [expected.values['c.x'], expected.values['c.y']];
    assert.ok(Math.hypot(cx - 27, cy - 22) < 3, `c at (${cx}, ${cy}), near (26.8, 22.2) for b at (0, -20)`);
    const c = await drawn('#linkage .handle[data-point="c"]');
    assert.deepEqual([Number(c.attributes['data-x']), Number(c.attributes['data-y'])], [cx, cy]);
    assert.deepEqual([Number(c.attributes.cx), Number(c.attributes.cy)], [cx, -cy]);
    // ... and it is on the screen where the drawing's units put it.
    const at = await onScreen('linkage', cx, -cy);
    assert.ok(Math.hypot(c.middle.x - at.x, c.middle.y - at.y) < 0.5, JSON.stringify([c.middle, at]));
    const status = await page.textContent('#linkage-status');
    assert.match(status, /^val -?[\d.]+ -?[\d.]+: \d+\.\d\d ms, reply 0, \d+ values? changed$/);
});

test('dragging a box of the page layout', async () => {
    const box = await drawn('#page .box[data-part="b"]');
    const start = Number(box.attributes['data-left']);
    assert.equal(start, 40);                                            // after the pre-solve
    const to = await onScreen('page', start + 45, 0);                   // 45 units to the right...
    const from = await onScreen('page', start, 0);
    await page.mouse.move(box.middle.x, box.middle.y);
    await page.mouse.down();
    await page.mouse.move(box.middle.x + (to.x - from.x) / 2, box.middle.y);
    await page.mouse.move(box.middle.x + (to.x - from.x), box.middle.y);
    await page.mouse.up();
    const log = await page.evaluate(() => window.zenkorDemo.page.log);
    assert.equal(log.length, 2);
    const expected = python(join(packageDir, 'demo', 'demo.zk'), log.map(({ values }) => values));
    assert.deepEqual(expected.replies, [0, 0]);
    // ... but the page ends at 100: box b stops at 80.
    assert.equal(expected.values['b.l'], 80);
    for (const [part, left] of [['a', 'a.l'], ['b', 'b.l'], ['c', 'c.x']]) {
        const shape = await drawn(`#page [data-part="${part}"]`);
        assert.equal(Number(shape.attributes['data-left']), expected.values[left], part);
        assert.equal(Number(shape.attributes.x), expected.values[left], part);
    }
});

test('a contradiction shows the formulas that why names', async () => {
    await page.fill('#formula', '1 a.r <= 20');
    await page.click('#formula-form button');
    await page.waitForSelector('#why:not([hidden])');
    // a.l >= 0 and a.r = a.l + 30 put a.r at 30 at least: formula 8 cannot hold.
    const named = await page.$$eval('#why-list li', (items) => items.map((i) => [Number(i.dataset.number), i.textContent]));
    assert.deepEqual(named, [[1, 'add0 1 a.l >= 0'], [3, 'add0 1 a.r -1 a.l = 30'], [8, 'add0 1 a.r <= 20']]);
    assert.match(await page.textContent('#page-status'), /reply -1/);
    await page.screenshot({ path: screenshot, fullPage: true });

    await page.click('#added li[data-number="8"] button');
    await page.waitForSelector('#why[hidden]', { state: 'attached' });
    assert.match(await page.textContent('#page-status'), /^del 8; new b\.l: \d+\.\d\d ms, reply 0$/);
    assert.deepEqual(problems, []);
});

// The demo page: the four-bar linkage and the page layout of examples/, each in a solver of
// its own, drawn in SVG in the models' own units (the page's y axis points down, the models'
// up: a point (x, y) is drawn at (x, -y)). A pointer that drags a handle calls drag() on every
// move with the position under it, rounded to two decimals, and the drawing is made again from
// the values the solver gives back; the status line shows the line the drag stands for, its
// time and its reply. A formula added to the page layout is announced at once: when the
// formulas then contradict each other, the formulas that why() names are listed.
//
// Every drag the page sends is logged, with its reply, in window.zenkorDemo (the browser test
// replays the log in the Python client and compares the drawing with what it gets).
import { Solver, ZenkorError } from '../zenkor.js';

const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

// The model's lines up to and including its first "new" line, which lays the model out as the
// example does; the example's own drags ("val" lines) are left to the mouse.
async function modelLines(file) {
    const response = await fetch(file);
    if (!response.ok) throw new Error(`cannot load ${file}: ${response.status}`);
    const lines = (await response.text()).split('\n');
    const first = lines.findIndex((line) => /^new\b/.test(line));
    return lines.slice(0, first + 1);
}

function element(parent, name, attributes = {}, text) {
    const made = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
    if (text !== undefined) made.textContent = text;
    parent.append(made);
    return made;
}

// The pointer's position in the drawing's units.
function pointerAt(svg, event) {
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(svg.getScreenCTM().inverse());
    return { x: point.x, y: point.y };
}

const twoDecimals = (value) => Math.round(value * 100) / 100;
const show = (value) => String(Math.round(value * 100) / 100);

// One model in its solver: its values, the drags sent, and the status line.
class Panel {
    constructor(name, svg, status) {
        this.name = name;
        this.svg = svg;
        this.status = status;
        this.z = new Solver();
        this.values = {};
        this.log = [];          // { values, reply } of every drag sent
        this.onRefused = () => {};
    }

    async load(file) {
        const lines = await modelLines(file);
        for (const line of lines) this.z.command(line);
        const announced = this.z.last.command;
        this.values = this.z.values();
        this.status.textContent = `${file}: ${lines.length} lines run, the last "${announced}": reply 0`;
    }

    // One drag: the values given, the drawing made again from what the solver changed.
    drag(given) {
        const start = performance.now();
        let reply = 0, changed = null, error = null;
        try {
            changed = this.z.drag(given);
        } catch (caught) {
            if (!(caught instanceof ZenkorError)) throw caught;
            error = caught;
            reply = caught.code;
        }
        const ms = performance.now() - start;
        this.log.push({ values: given, reply });
        const line = this.z.last?.command ?? `drag ${JSON.stringify(given)}`;
        if (changed) Object.assign(this.values, changed);
        const moved = changed ? Object.keys(changed).length : 0;
        this.status.className = reply === 0 ? 'status' : 'status refused';
        this.status.textContent = `${line}: ${ms.toFixed(2)} ms, reply ${reply ?? error.status}` +
                                  (changed ? `, ${moved} value${moved === 1 ? '' : 's'} changed` : '');
        if (error) this.onRefused(error);
        this.draw();
    }

    // Drags the handle under the pointer until it is let go; `position` turns the pointer's
    // position, where it was grabbed and the values then into the values to give.
    follow(handle, position) {
        handle.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            handle.setPointerCapture(event.pointerId);
            this.svg.classList.add('dragging');
            const grab = pointerAt(this.svg, event), then = { ...this.values };
            const move = (e) => this.drag(position(pointerAt(this.svg, e), grab, then));
            const end = () => {
                handle.removeEventListener('pointermove', move);
                handle.removeEventListener('pointerup', end);
                handle.removeEventListener('pointercancel', end);
                this.svg.classList.remove('dragging');
            };
            handle.addEventListener('pointermove', move);
            handle.addEventListener('pointerup', end);
            handle.addEventListener('pointercancel', end);
        });
    }
}

// ---- the linkage ----------------------------------------------------------------------------

class Linkage extends Panel {
    constructor() {
        super('linkage', $('linkage'), $('linkage-status'));
        this.layer = element(this.svg, 'g');
        this.handles = element(this.svg, 'g');
        for (const point of ['b', 'c']) {
            const handle = element(this.handles, 'circle', { r: 2.4, class: 'handle', 'data-point': point });
            // The point follows the pointer; the solver keeps it where its distances allow.
            this.follow(handle, (at) => ({ [`${point}.x`]: twoDecimals(at.x), [`${point}.y`]: twoDecimals(-at.y) }));
        }
    }

    point(name) {
        return { x: this.values[`${name}.x`] ?? 0, y: this.values[`${name}.y`] ?? 0 };
    }

    draw() {
        const [a, b, c, d] = ['a', 'b', 'c', 'd'].map((p) => this.point(p));
        const g = this.layer;
        g.replaceChildren();
        element(g, 'circle', { cx: a.x, cy: -a.y, r: 20, class: 'path' });
        element(g, 'circle', { cx: d.x, cy: -d.y, r: 40, class: 'path' });
        element(g, 'line', { x1: a.x, y1: -a.y, x2: d.x, y2: -d.y, class: 'ground' });
        for (const [p, q] of [[a, b], [b, c], [c, d]])
            element(g, 'line', { x1: p.x, y1: -p.y, x2: q.x, y2: -q.y, class: 'link' });
        for (const [name, p] of [['a', a], ['d', d]])
            element(g, 'circle', { cx: p.x, cy: -p.y, r: 1.8, class: 'pivot', 'data-point': name, 'data-x': p.x, 'data-y': p.y });
        for (const [name, p] of [['a', a], ['b', b], ['c', c], ['d', d]])
            element(g, 'text', { x: p.x + 2.6, y: -p.y - 2.6, class: 'label' }, `${name} (${show(p.x)}, ${show(p.y)})`);
        for (const handle of this.handles.children) {
            const p = this.point(handle.dataset.point);
            Object.entries({ cx: p.x, cy: -p.y, 'data-x': p.x, 'data-y': p.y }).forEach(([k, v]) => handle.setAttribute(k, v));
        }
    }
}

// ---- the page layout ------------------------------------------------------------------------

const ROW = { box: 12, caption: 3 };  // the drawing's rows, in page units from the top

class PageLayout extends Panel {
    constructor() {
        super('page', $('page'), $('page-status'));
        this.announced = ['c.x'];   // the variables of the last drag, announced again after a change
        const sheet = element(this.svg, 'g');
        element(sheet, 'rect', { x: 0, y: 0, width: 100, height: 30, class: 'sheet' });
        for (const x of [0, 50, 100]) element(sheet, 'text', { x, y: 35, class: 'scale', 'text-anchor': 'middle' }, String(x));
        this.layer = element(this.svg, 'g');
        this.parts = {};
        for (const [part, variable, attributes] of [
            ['a', 'a.l', { y: ROW.box, height: 10, class: 'box a' }],
            ['b', 'b.l', { y: ROW.box, height: 10, class: 'box b' }],
            ['c', 'c.x', { y: ROW.caption, height: 5, width: 16, class: 'caption' }]]) {
            const shape = element(this.svg, 'rect', { ...attributes, 'data-part': part });
            const label = element(this.svg, 'text', { y: attributes.y + attributes.height / 2 + 1.1, class: 'box-label' },
                                  part === 'c' ? 'caption' : `box ${part}`);
            this.parts[part] = { shape, label };
            // The shape keeps the offset at which it was grabbed.
            this.follow(shape, (at, grab, then) => {
                this.announced = [variable];
                return { [variable]: twoDecimals((then[variable] ?? 0) + at.x - grab.x) };
            });
        }
        this.onRefused = (error) => this.explain(error);
        $('formula-form').addEventListener('submit', (event) => {
            event.preventDefault();
            this.addFormula($('formula').value.trim());
        });
    }

    draw() {
        const v = (name) => this.values[name] ?? 0;
        const place = ({ shape, label }, left, width) => {
            shape.setAttribute('x', left);
            if (width !== undefined) shape.setAttribute('width', width);
            label.setAttribute('x', left + 1.2);
        };
        place(this.parts.a, v('a.l'), v('a.r') - v('a.l'));
        place(this.parts.b, v('b.l'), v('b.r') - v('b.l'));
        place(this.parts.c, v('c.x'));
        for (const [part, left, right] of [['a', 'a.l', 'a.r'], ['b', 'b.l', 'b.r'], ['c', 'c.x', 'c.x']]) {
            this.parts[part].shape.dataset.left = v(left);
            this.parts[part].shape.dataset.right = v(right);
        }
    }

    // The formulas that why() names, or none when the model holds again.
    explain(error) {
        const list = $('why-list');
        list.replaceChildren();
        if (!error) {
            $('why').hidden = true;
            return;
        }
        for (const { number, text } of this.z.why()) {
            const item = document.createElement('li');
            item.value = number;
            item.dataset.number = number;
            item.textContent = text;
            list.append(item);
        }
        $('why').hidden = list.children.length === 0;
    }

    // After the formulas changed: the pre-solve runs at once, and the drawing follows it.
    announce(what) {
        const start = performance.now();
        try {
            const changed = this.z.new(...this.announced);
            const ms = performance.now() - start, line = this.z.last.command;
            Object.assign(this.values, changed, this.z.values());
            this.status.className = 'status';
            this.status.textContent = `${what}; ${line}: ${ms.toFixed(2)} ms, reply 0`;
            this.explain(null);
        } catch (error) {
            if (!(error instanceof ZenkorError)) throw error;
            this.status.className = 'status refused';
            this.status.textContent = `${what}; ${error.command}: reply ${error.code}, the pre-solve failed`;
            this.explain(error);
        }
        this.draw();
    }

    addFormula(formula) {
        let number;
        try {
            number = this.z.add(formula);
        } catch (error) {
            if (!(error instanceof ZenkorError)) throw error;
            this.status.className = 'status refused';
            this.status.textContent = `add ${formula}: reply ${error.code}: ${error.messages.trim() || 'refused'}`;
            return;
        }
        if (number === null) {
            this.status.textContent = `add ${formula}: dropped as redundant (reply -2)`;
            return;
        }
        const item = document.createElement('li');
        item.dataset.number = number;
        item.textContent = `${number}: add ${formula}`;
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = 'remove';
        remove.addEventListener('click', () => {
            this.z.delete(number);
            item.remove();
            this.announce(`del ${number}`);
        });
        item.append(remove);
        $('added').append(item);
        this.announce(`add ${formula}: formula ${number}`);
    }
}

// ---- the page -------------------------------------------------------------------------------

async function start() {
    const linkage = new Linkage(), layout = new PageLayout();
    await Promise.all([linkage.load('linkage.zk'), layout.load('demo.zk')]);
    linkage.draw();
    layout.draw();
    $('loading').textContent = '';
    window.zenkorDemo = { linkage, page: layout, ready: true };
}

start().catch((error) => {
    $('loading').textContent = `The solver did not start: ${error.message}`;
    console.error(error);
});

// A program written against the package's declarations, compiled (not run) by types.test.mjs
// with tsc --strict: every line must type-check, and every @ts-expect-error line must not.
import { LineError, Refused, Reply, Solver, SolverEnded, ZenkorError, memoryInUse, name, number, statusName, version } from 'zenkor';
import type { Changes, Formula, SolverOptions, TypedChanges, Variable } from 'zenkor';

const options: SolverOptions = { persistent: true, trace: false, times: false, decimals: 2 };
const z = new Solver(options);
const added: number | null = z.add('1 a.v 1 b.v = 30', 3);
const alternative: number | null = z.addOr('1 a.v = 4');
z.rmode('points', 'radius');
z.set('a.v', 2);
const announced: Changes = z.new('a.v');
const moved: Changes = z.val(10);
const dragged: Changes = z.drag({ 'a.v': 12 });
const draggedToo: Changes = z.drag(new Map([['a.v', 13]]));
const a: number = z.variable('a.v');
const b: number | null = z.find('b.v');
const called: string | null = z.variableName(a);
const typed: TypedChanges = z.announce([a]);
const handles: Int32Array = z.move(new Float64Array([14])).vars;
const read: Variable | null = z.read(a);
const listing: Record<string, Variable> = z.variables();
const values: Record<string, number> = z.values();
const formulas: string[] = z.formulas();
const named: Formula[] = z.why();
const report: Record<string, number | string> = z.status();
const reply: Reply = z.command('listvalues', { check: false });
const replies: Reply[] = z.load('add 1 c.v = 2\n');
const lines: string[] = reply.lines;
const blocks: Changes[] = reply.solutions;
const last: Reply | null = z.last;
const closed: boolean = z.closed;
z.delete(1, 'c.v');
z.hide('a.v');
z.unhide('a.v');
z.purge();
try {
    z.command('exit');
} catch (error) {
    if (error instanceof SolverEnded || error instanceof Refused || error instanceof LineError) {
        const e: ZenkorError = error;
        const code: number | null = e.code;
        const why: string = `${e.message} ${e.messages} ${e.command ?? ''} ${e.status ?? ''} ${e.reply?.code ?? ''}`;
        void code, why;
    }
}
z.close();
const texts: string[] = [version, statusName(-3), number(1.5), name('a.v'), String(memoryInUse())];

// @ts-expect-error: values are numbers
z.drag({ 'a.v': '3' });
// @ts-expect-error: a formula's number, not a name
const wrong: string = z.add('1 a.v = 1');
// @ts-expect-error: no such way
z.rmode('sideways');
// @ts-expect-error: changes are numbers
const notText: Record<string, string> = z.val(3);

void [added, alternative, announced, moved, dragged, draggedToo, b, called, typed, handles, read, listing, values,
      formulas, named, report, replies, lines, blocks, last, closed, texts, wrong, notText];

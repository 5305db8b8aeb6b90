// Declarations of the zenkor package: the Zenkor constraint solver, compiled to WebAssembly,
// for browsers and node 18 and later. The module loads the solver when it is imported.

/** Variable name -> value: what new, val and drag changed, in the order of the solution lines. */
export type Changes = Record<string, number>;

/** The changes of a typed call: the variables' handles and their values, in the order of the
 * solution lines. */
export interface TypedChanges {
    vars: Int32Array;
    values: Float64Array;
}

/** A variable of the value listing: its value and bounds (+-Infinity where a side is open). */
export interface Variable {
    value: number;
    low: number;
    high: number;
}

/** A formula that why() names: its number and its line as formulas() writes it. */
export interface Formula {
    number: number;
    text: string;
}

export interface SolverOptions {
    /** Keep variables that no formula uses any more (the program's -p). */
    persistent?: boolean;
    /** Trace the solver (-v); the trace comes with the messages. */
    trace?: boolean;
    /** Print the solve times (-t). */
    times?: boolean;
    /** The decimals of the solver's text and written-back values, 0 to 9 ("set decimals N"). */
    decimals?: number;
}

/** What one command line, or one typed call, gave back. */
export class Reply {
    /** The line ("val 10" for a typed drag). */
    readonly command: string;
    /** The reply code: a formula's number, 0 done, -1 refused, -2 redundant, -10 a line in error. */
    readonly code: number;
    /** The blocks of solution lines, each name -> value. */
    readonly solutions: Changes[];
    /** Every other line written: listings, progress lines. */
    readonly lines: string[];
    /** What the line wrote to the solver's error stream. */
    readonly messages: string;
    /** All blocks merged: every variable that changed, with its last value. */
    readonly changed: Changes;
}

/** A command the solver did not carry out. */
export class ZenkorError extends Error {
    /** The reply code; null when there was none (a failed call, an ended solver). */
    readonly code: number | null;
    /** The command line. */
    readonly command: string | null;
    /** The solver's messages for it. */
    readonly messages: string;
    /** The whole Reply; null when there was none. */
    readonly reply: Reply | null;
    /** The C API's status name when a call failed ("ZENKOR_ERROR_ENDED"), else null. */
    readonly status: string | null;
}

/** Reply -1: a rejected formula, contradicting formulas, no solution, a failed deletion. */
export class Refused extends ZenkorError {}

/** Reply -10: the line is not in the command language; the rest of it was skipped. */
export class LineError extends ZenkorError {}

/** The solver has ended: closed, or ended by "exit", "quit", a fatal line or memory running out. */
export class SolverEnded extends ZenkorError {}

/** One solver, with a model of its own. Several may be open at once. */
export class Solver {
    constructor(options?: SolverOptions);

    /** The decimals the solver writes. */
    decimals: number;
    /** True once the solver is closed, by close() or by a line that ended it. */
    readonly closed: boolean;
    /** The Reply of the last line or typed call. */
    readonly last: Reply | null;

    /** Closes the solver and gives back all its memory; later calls throw SolverEnded. */
    close(): void;

    /** Runs one command line; with check (the default) -1 throws Refused, -10 LineError. */
    command(line: string, options?: { check?: boolean }): Reply;
    /** Runs the lines of a command file's text one by one. */
    load(text: string, options?: { check?: boolean }): Reply[];

    /** Adds a formula of weight 0 or `weight`: its number, or null when dropped as redundant. */
    add(formula: string, weight?: number): number | null;
    /** Adds an alternative to the formula added last (an OR formula). */
    addOr(formula: string): number | null;
    /** The ways the next circle formula may use. */
    rmode(...ways: Array<'points' | 'radius' | 'wobbel'>): void;
    /** Deletes formulas (by number) and unused variables (by name). */
    delete(...items: Array<number | string>): void;
    /** Deletes every variable that no formula uses. */
    purge(): void;

    /** Sets a variable, or a setting (epsilon, timeout, decimals, ...). */
    set(name: string, value: number): void;
    /** Announces the variables of the next val(); returns what a pre-solve changed. */
    new(...names: string[]): Changes;
    /** Gives the announced variables their values and solves. */
    val(...values: number[]): Changes;
    /** new() and val() in one. */
    drag(values: Record<string, number> | Map<string, number>): Changes;
    hide(...names: string[]): void;
    unhide(...names: string[]): void;

    /** The handle of the variable of that name, created when missing. */
    variable(name: string): number;
    /** The handle of the variable of that name, or null. */
    find(name: string): number | null;
    /** The name of the variable a handle names, or null. */
    variableName(variable: number): string | null;
    /** As new(), by handles; the changes as typed arrays. */
    announce(vars: ArrayLike<number>): TypedChanges;
    /** As val(); the changes as typed arrays. */
    move(values: ArrayLike<number>): TypedChanges;
    /** A variable's value and bounds by handle, or null for a handle that names none. */
    read(variable: number): Variable | null;

    /** The value listing with exact values and bounds. */
    variables(): Record<string, Variable>;
    /** The value listing as name -> value. */
    values(): Changes;
    /** The formula listing, as lines of the command language. */
    formulas(): string[];
    /** The formulas behind the failure of the last pre-solve, each one needed. */
    why(): Formula[];
    /** The status report: 'max weight', 'epsilon', 'timeout', '# formulas', ... */
    status(): Record<string, number | string>;
}

/** The library's version ("11.8"). */
export const version: string;
/** The name of a status of the C API. */
export function statusName(status: number): string;
/** The bytes the module's allocator holds, over every solver. */
export function memoryInUse(): number;
/** A value as the command language writes it: decimal digits, no exponent. */
export function number(value: number): string;
/** A variable or point name, checked. */
export function name(text: string): string;

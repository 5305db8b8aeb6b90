/* Zenkor, the numeric constraint solver of geometric models, as a library.
 *
 * A solver (`zenkor_solver`) holds one model: its variables and formulas, its settings, its
 * queue, its snapshots and its statistics. Solvers are independent of each other: each gives
 * exactly what a separate run of the program would give for the same lines. Different solvers
 * may be used from different threads at the same time; one solver from one thread at a time.
 *
 * Two ways in:
 *  - zenkor_command runs one line of the command language in the machine dialect, as the
 *    program reads it from a pipe, and hands back its reply ("$ n" as a number), what the line
 *    wrote (solution lines, listings) and its messages (what the program writes to standard
 *    error). Everything the command language can do, this can do.
 *  - The typed path needs no text: zenkor_variable looks a variable up (or creates it) and
 *    gives a handle; zenkor_announce names the variables of a drag ("new"), zenkor_drag gives
 *    their values ("val"), and zenkor_changes lists the variables that changed, with their
 *    values as doubles, in the order of the solution lines.
 *
 * No call ends the host process, prints to its standard streams (unless the options name
 * them), or installs signal handlers. A condition that ends the program (the "exit" command,
 * a fatal line, memory running out) makes the call return a negative status, with the reason
 * in zenkor_error; the solver is then back in its start-up state (an empty model), never half
 * changed. Every call that takes a solver accepts NULL and returns ZENKOR_ERROR_ARGUMENT.
 *
 *     zenkor_solver *z;
 *     int reply;
 *     zenkor_open(NULL, &z);
 *     zenkor_command(z, "add 1 a.v 1 b.v = 30", &reply);       reply 1: the formula's number
 *     zenkor_var a;
 *     zenkor_variable(z, "a.v", &a);
 *     zenkor_announce(z, &a, 1, &reply);                         reply 0
 *     double ten = 10;
 *     zenkor_drag(z, &ten, 1, &reply);                           reply 0
 *     size_t n;
 *     const zenkor_change *c = zenkor_changes(z, &n);            a.v 10, b.v 20
 *     zenkor_close(z);
 */
#ifndef ZENKOR_H
#define ZENKOR_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZENKOR_VERSION "11.8"

/* The functions the shared library exports. */
#if defined(__GNUC__)
#define ZENKOR_API __attribute__((visibility("default")))
#else
#define ZENKOR_API
#endif

typedef struct zenkor_solver zenkor_solver;

/* A variable's handle. It stays valid while the variable exists; a variable that no formula
 * uses any more is deleted (unless the solver is persistent), and its handle may later name
 * another variable. A handle that names no variable gives ZENKOR_ERROR_NO_VARIABLE. */
typedef int32_t zenkor_var;

/* What a call returns: 0 done, a negative code when it failed. */
typedef enum zenkor_status {
    ZENKOR_OK = 0,
    ZENKOR_ERROR_ARGUMENT = -1,     /* a null pointer, a line holding a newline, a bad name */
    ZENKOR_ERROR_NO_VARIABLE = -2,  /* the handle or the name names no variable */
    ZENKOR_ERROR_ENDED = -3,        /* the line ended the session ("exit", "quit", a fatal
                                       line of input): the solver is back at its start */
    ZENKOR_ERROR_FATAL = -4,        /* a broken limit or invariant: the solver is back at its
                                       start */
    ZENKOR_ERROR_MEMORY = -5,       /* memory ran out: the solver is back at its start */
    ZENKOR_ERROR_BUSY = -6,         /* the solver is in a call already (another thread, or a
                                       call from inside that call) */
    ZENKOR_ERROR_OUTPUT = -7        /* the output stream of the options could not be written */
} zenkor_status;

/* The options of a solver, as at the command line. */
typedef struct zenkor_options {
    int trace;       /* -v: trace the solver */
    int times;       /* -t: print the solve times */
    int persistent;  /* -p: keep variables that no formula uses any more */
    FILE *output;    /* NULL: what the lines write is kept for zenkor_output; else written here */
    FILE *messages;  /* NULL: the messages are kept for zenkor_messages; else written here */
} zenkor_options;

/* A changed variable and its value. */
typedef struct zenkor_change {
    zenkor_var var;
    double value;
} zenkor_change;

/* Fills the options with the defaults: no trace, no times, not persistent, output kept. */
ZENKOR_API void zenkor_options_init(zenkor_options *options);

/* Opens a solver with an empty model. `options` may be NULL (the defaults). On success
 * *solver is the handle; on failure it is NULL and the status says why. */
ZENKOR_API zenkor_status zenkor_open(const zenkor_options *options, zenkor_solver **solver);

/* Closes the solver and gives back all its memory. NULL is ignored. */
ZENKOR_API void zenkor_close(zenkor_solver *solver);

/* Runs one line of the command language in the machine dialect; a final newline may be given
 * or not, a newline inside the line is refused. *reply (may be NULL) gets the line's reply:
 * a formula's number, 0 done, -1 refused, -2 a redundant formula, -10 a line in error. What
 * the line wrote is in zenkor_output (without the reply line), its messages in
 * zenkor_messages. "import" reads its file in the machine dialect, each of its lines with its
 * reply line in the output. */
ZENKOR_API zenkor_status zenkor_command(zenkor_solver *solver, const char *line, int *reply);

/* Runs the command loop on the descriptor to its end, as the program does on its standard
 * input: interactive 1 speaks the readable dialect (prompts, line editing on a terminal),
 * 0 the machine dialect. The end of the input writes "End Of File" and "END" and returns
 * ZENKOR_OK; "exit" or a fatal line ends it early with ZENKOR_ERROR_ENDED. *exit_code (may be
 * NULL) gets the code the program exits with. */
ZENKOR_API zenkor_status zenkor_run(zenkor_solver *solver, int fd, int interactive, int *exit_code);

/* The text the last call wrote and its messages, zero-terminated, valid until the next call
 * on the solver. Empty when the options name streams for them. *length may be NULL. */
ZENKOR_API const char *zenkor_output(zenkor_solver *solver, size_t *length);
ZENKOR_API const char *zenkor_messages(zenkor_solver *solver, size_t *length);

/* Why the last call failed; "" after a call that succeeded. */
ZENKOR_API const char *zenkor_error(zenkor_solver *solver);

/* The variable of that name, created (value 0, bounds -1e7..1e7) when it does not exist. The
 * name is one the command language takes for a variable ("a.v", "p1.x"). */
ZENKOR_API zenkor_status zenkor_variable(zenkor_solver *solver, const char *name, zenkor_var *var);

/* The variable of that name if it exists: ZENKOR_ERROR_NO_VARIABLE when it does not. */
ZENKOR_API zenkor_status zenkor_find_variable(zenkor_solver *solver, const char *name, zenkor_var *var);

/* The variable's name, valid while it exists; NULL for a handle that names no variable. */
ZENKOR_API const char *zenkor_variable_name(zenkor_solver *solver, zenkor_var var);

/* Announces the variables of the next drags, as "new" does: the pre-solve runs when the model
 * changed since the last one, and its changes are in zenkor_changes. *reply (may be NULL): 0
 * done, -1 the formulas contradict. */
ZENKOR_API zenkor_status zenkor_announce(zenkor_solver *solver, const zenkor_var *vars, size_t count,
                              int *reply);

/* Gives the announced variables their values, in order, as "val" does, and solves. *reply
 * (may be NULL): 0 solved; -1 refused: no solution was found, the given values stay as they
 * were given (a value beyond a bound at the bound) and nothing else changed; -10 more values
 * than announced variables, as for a "val" line with too many. A value that is no finite
 * number is refused with ZENKOR_ERROR_ARGUMENT before anything changes. */
ZENKOR_API zenkor_status zenkor_drag(zenkor_solver *solver, const double *values, size_t count, int *reply);

/* The variables that the last announce or drag changed, with their values (exact, not
 * rounded as the solution lines are), in the order of the solution lines. Valid until the
 * next call on the solver; *count may not be NULL. */
ZENKOR_API const zenkor_change *zenkor_changes(zenkor_solver *solver, size_t *count);

/* A variable's value, and its bounds (infinite bounds are +-1e7, where infinity begins). */
ZENKOR_API zenkor_status zenkor_value(zenkor_solver *solver, zenkor_var var, double *value);
ZENKOR_API zenkor_status zenkor_bounds(zenkor_solver *solver, zenkor_var var, double *lower, double *upper);

/* Asks a running solve to stop, as Ctrl-C does on a terminal: the call returns with the model
 * intact. Safe from a signal handler and from another thread. */
ZENKOR_API void zenkor_interrupt(zenkor_solver *solver);

/* The name of a status ("ZENKOR_ERROR_ENDED"), and the library's version ("11.8"). */
ZENKOR_API const char *zenkor_status_name(int status);
ZENKOR_API const char *zenkor_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ZENKOR_H */

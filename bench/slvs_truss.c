/* The peer side of truss_bench.sh: SolveSpace's solver library on the same strip truss that
 * the script gives Zenkor. N points in a workplane in two rows, point k at
 * ((k / 2) * A + (k % 2) * A / 2, (k % 2) * H), each held at its distance from the next point
 * and from the one after, so that every three consecutive points are a rigid triangle. The
 * first point is pinned (its parameters sit in a group that is not solved). The last point is
 * put at (X, Y), its two parameters named as dragged, and one full Slvs_Solve runs from there;
 * with REPEATS above 1 the same solve runs again from the same start, and the least time counts.
 *
 * The library's drag only favours the dragged parameters: its solve moves them too, so the last
 * point ends short of (X, Y). MODE "drag" is that plain drag; MODE "pin" holds the last
 * point's first coordinate at X instead (its parameter in the group that is not solved): with
 * the truss rigid that leaves no freedom, so the solve ends at (X, Y) exactly when (X, Y) is
 * where the truss turned about its first point puts the last one, the state the script's drag
 * asks for. (Pinning both coordinates would repeat the truss's own length from the first point
 * to the last, which the library reports as inconsistent.)
 *
 * Usage: slvs_truss MODE N A H X Y [REPEATS]     (MODE: drag or pin)
 * Prints one line:
 *   slvs <mode> N <n> params <p> result <code> dof <dof> solve_us <least> max_us <most>
 *        residual <r> dragged_off <d>        (all on the one line)
 * then one line "pK x y" per point, the solution of the last solve. result is its code (0 okay,
 * 1 inconsistent, 2 did not converge, 3 too many unknowns); residual is the largest
 * |distance - its length| over the truss; dragged_off how far the last point ended from
 * (X, Y). */
#define _POSIX_C_SOURCE 199309L  /* clock_gettime */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "slvs_peer.h"


static double start_x(int k, double a) { return (double)(k / 2) * a + (double)(k % 2) * a / 2; }
static double start_y(int k, double h) { return (double)(k % 2) * h; }

int main(int argc, char** argv) {
    if ((argc != 7 && argc != 8) || (strcmp(argv[1], "drag") != 0 && strcmp(argv[1], "pin") != 0)) {
        fprintf(stderr, "usage: slvs_truss drag|pin N A H X Y [REPEATS]\n");
        return 2;
    }
    const int pin = strcmp(argv[1], "pin") == 0;
    const int n = atoi(argv[2]);
    const double a = atof(argv[3]), h = atof(argv[4]);
    const double target_x = atof(argv[5]), target_y = atof(argv[6]);
    const int repeats = argc == 8 ? atoi(argv[7]) : 1;
    if (n < 3 || repeats < 1) {
        fprintf(stderr, "slvs_truss: N must be at least 3 and REPEATS at least 1\n");
        return 2;
    }
    const double side = hypot(a / 2, h);  /* p_k to p_k+1; p_k to p_k+2 is a */

    /* Group 1 holds the workplane (origin, normal) and the pinned first point, group 2 the
     * rest of the truss, which is solved. */
    const int params = 7 + 2 * n;
    const int constraints = 2 * n - 3;
    Slvs_System sys;
    memset(&sys, 0, sizeof sys);
    sys.param = calloc((size_t)params, sizeof(Slvs_Param));
    sys.entity = calloc((size_t)n + 3, sizeof(Slvs_Entity));
    sys.constraint = calloc((size_t)constraints, sizeof(Slvs_Constraint));
    sys.failed = calloc((size_t)constraints, sizeof(Slvs_hConstraint));
    double* start = calloc((size_t)params, sizeof(double));
    if (!sys.param || !sys.entity || !sys.constraint || !sys.failed || !start) {
        fprintf(stderr, "slvs_truss: out of memory\n");
        return 1;
    }
    sys.faileds = constraints;
    sys.calculateFaileds = 0;

    const Slvs_hGroup g1 = SLVS_PEER_GROUP, g2 = 2;
    const Slvs_hEntity wrkpl = SLVS_PEER_WORKPLANE;
    add_workplane(&sys);

    /* Point k: entity 10 + k, parameters 8 + 2k (u) and 9 + 2k (v), at index 7 + 2k on. */
    for (int k = 0; k < n; k++) {
        const Slvs_hParam u = (Slvs_hParam)(8 + 2 * k), v = u + 1;
        const Slvs_hGroup group = k == 0 ? g1 : g2;
        const Slvs_hGroup group_u = pin && k == n - 1 ? g1 : group;
        sys.param[sys.params++] = Slvs_MakeParam(u, group_u, start_x(k, a));
        sys.param[sys.params++] = Slvs_MakeParam(v, group, start_y(k, h));
        sys.entity[sys.entities++] = Slvs_MakePoint2d((Slvs_hEntity)(10 + k), g2, wrkpl, u, v);
    }
    for (int k = 0; k + 1 < n; k++) {
        sys.constraint[sys.constraints] =
            Slvs_MakeConstraint((Slvs_hConstraint)(1 + sys.constraints), g2, SLVS_C_PT_PT_DISTANCE,
                                wrkpl, side, (Slvs_hEntity)(10 + k), (Slvs_hEntity)(11 + k), 0, 0);
        sys.constraints++;
    }
    for (int k = 0; k + 2 < n; k++) {
        sys.constraint[sys.constraints] =
            Slvs_MakeConstraint((Slvs_hConstraint)(1 + sys.constraints), g2, SLVS_C_PT_PT_DISTANCE,
                                wrkpl, a, (Slvs_hEntity)(10 + k), (Slvs_hEntity)(12 + k), 0, 0);
        sys.constraints++;
    }
    /* The drag: the last point at the target, every other point where it started. */
    const int last_u = 7 + 2 * (n - 1), last_v = last_u + 1;
    sys.param[last_u].val = target_x;
    sys.param[last_v].val = target_y;
    for (int i = 0; i < params; i++) start[i] = sys.param[i].val;

    double least = 1e300, most = 0;
    for (int r = 0; r < repeats; r++) {
        for (int i = 0; i < params; i++) sys.param[i].val = start[i];
        sys.dragged[0] = pin ? sys.param[last_v].h : sys.param[last_u].h;
        sys.dragged[1] = pin ? 0 : sys.param[last_v].h;
        sys.dragged[2] = 0;
        sys.dragged[3] = 0;
        const double begun = now_us();
        Slvs_Solve(&sys, g2);
        const double spent = now_us() - begun;
        if (spent < least) least = spent;
        if (spent > most) most = spent;
    }

    double residual = 0;
    for (int k = 0; k + 1 < n; k++) {
        for (int step = 1; step <= 2 && k + step < n; step++) {
            const double du = sys.param[7 + 2 * (k + step)].val - sys.param[7 + 2 * k].val;
            const double dv = sys.param[8 + 2 * (k + step)].val - sys.param[8 + 2 * k].val;
            const double off = fabs(hypot(du, dv) - (step == 1 ? side : a));
            if (off > residual) residual = off;
        }
    }
    const double dragged_off =
        hypot(sys.param[last_u].val - target_x, sys.param[last_v].val - target_y);

    printf("slvs %s N %d params %d result %d dof %d solve_us %.1f max_us %.1f residual %.3g "
           "dragged_off %.3g\n",
           argv[1], n, 2 * (n - 1) - pin, sys.result, sys.dof, least, most, residual, dragged_off);
    for (int k = 0; k < n; k++)
        printf("p%d %.6f %.6f\n", k, sys.param[7 + 2 * k].val, sys.param[8 + 2 * k].val);
    free(sys.param);
    free(sys.entity);
    free(sys.constraint);
    free(sys.failed);
    free(start);
    return 0;
}

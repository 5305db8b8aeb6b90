/* The peer side of circle_chain_bench.sh: SolveSpace's solver library on the same chain that
 * the script gives Zenkor. N points in a workplane, 10 apart on its x axis, each held at
 * distance 10 from the next. Every drag moves the first point by (3, 4), names its two
 * parameters as dragged, and runs a full Slvs_Solve from the previous drag's solution.
 *
 * Usage: slvs_chain N DRAGS
 * Prints one line:
 *   slvs N <n> drags <d> result <code> dof <dof> mean_us <m> min_us <m> max_us <m>
 *        moved <0|1> residual <r>        (all on the one line)
 * result is the last solve's code (0 okay, 1 inconsistent, 2 did not converge, 3 too many
 * unknowns); moved tells whether the second point followed the first; residual is the
 * largest |distance - 10| over the chain after the last drag. */
#define _POSIX_C_SOURCE 199309L  /* clock_gettime */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "slvs_peer.h"


int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: slvs_chain N DRAGS\n");
        return 2;
    }
    const int n = atoi(argv[1]);
    const int drags = atoi(argv[2]);
    if (n < 2 || drags < 1) {
        fprintf(stderr, "slvs_chain: N must be at least 2 and DRAGS at least 1\n");
        return 2;
    }

    /* Group 1 holds the workplane (origin, normal), group 2 the chain that is solved. */
    const int params = 7 + 2 * n;
    Slvs_System sys;
    memset(&sys, 0, sizeof sys);
    sys.param = calloc((size_t)params, sizeof(Slvs_Param));
    sys.entity = calloc((size_t)n + 3, sizeof(Slvs_Entity));
    sys.constraint = calloc((size_t)n, sizeof(Slvs_Constraint));
    sys.failed = calloc((size_t)n, sizeof(Slvs_hConstraint));
    if (!sys.param || !sys.entity || !sys.constraint || !sys.failed) {
        fprintf(stderr, "slvs_chain: out of memory\n");
        return 1;
    }
    sys.faileds = n;
    sys.calculateFaileds = 0;

    const Slvs_hGroup g2 = 2;
    const Slvs_hEntity wrkpl = SLVS_PEER_WORKPLANE;
    add_workplane(&sys);

    /* Point k: entity 10 + k, parameters 8 + 2k (u) and 9 + 2k (v), all in the array from
     * index 7 + 2k on. */
    for (int k = 0; k < n; k++) {
        const Slvs_hParam u = (Slvs_hParam)(8 + 2 * k), v = u + 1;
        sys.param[sys.params++] = Slvs_MakeParam(u, g2, 10.0 * k);
        sys.param[sys.params++] = Slvs_MakeParam(v, g2, 0.0);
        sys.entity[sys.entities++] = Slvs_MakePoint2d((Slvs_hEntity)(10 + k), g2, wrkpl, u, v);
    }
    for (int k = 0; k + 1 < n; k++) {
        sys.constraint[sys.constraints++] =
            Slvs_MakeConstraint((Slvs_hConstraint)(1 + k), g2, SLVS_C_PT_PT_DISTANCE, wrkpl, 10.0,
                                (Slvs_hEntity)(10 + k), (Slvs_hEntity)(11 + k), 0, 0);
    }

    Slvs_Param* p0u = &sys.param[7];
    Slvs_Param* p0v = &sys.param[8];
    const double p1u_start = sys.param[9].val, p1v_start = sys.param[10].val;
    double total = 0, least = 1e300, most = 0;
    for (int d = 0; d < drags; d++) {
        p0u->val += 3.0;
        p0v->val += 4.0;
        sys.dragged[0] = p0u->h;
        sys.dragged[1] = p0v->h;
        sys.dragged[2] = 0;
        sys.dragged[3] = 0;
        const double start = now_us();
        Slvs_Solve(&sys, g2);
        const double spent = now_us() - start;
        total += spent;
        if (spent < least) least = spent;
        if (spent > most) most = spent;
        if (sys.result != SLVS_RESULT_OKAY) break;  /* the parameters are left as they were */
    }
    const int solved = sys.result == SLVS_RESULT_OKAY;
    const int done = solved ? drags : 1;

    double residual = 0;
    for (int k = 0; k + 1 < n; k++) {
        const double du = sys.param[9 + 2 * k].val - sys.param[7 + 2 * k].val;
        const double dv = sys.param[10 + 2 * k].val - sys.param[8 + 2 * k].val;
        const double off = fabs(sqrt(du * du + dv * dv) - 10.0);
        if (off > residual) residual = off;
    }
    const int moved = fabs(sys.param[9].val - p1u_start) > 1e-9 ||
                      fabs(sys.param[10].val - p1v_start) > 1e-9;

    printf("slvs N %d drags %d result %d dof %d mean_us %.1f min_us %.1f max_us %.1f moved %d "
           "residual %.3g\n",
           n, done, sys.result, sys.dof, total / done, least, most, moved, residual);
    free(sys.param);
    free(sys.entity);
    free(sys.constraint);
    free(sys.failed);
    return 0;
}

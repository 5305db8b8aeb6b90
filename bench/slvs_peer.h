/* What the libslvs peers of the benchmarks share: a clock in microseconds, and the workplane
 * that their points lie in. The workplane takes parameters 1..7 and entities 1..3 (origin,
 * normal, workplane), all in group 1; the peers number their own from 8 and 10 on. */
#ifndef ZENKOR_BENCH_SLVS_PEER_H
#define ZENKOR_BENCH_SLVS_PEER_H

#include <time.h>

#include <slvs.h>

#define SLVS_PEER_GROUP 1      /* the group of the workplane, solved never */
#define SLVS_PEER_WORKPLANE 3  /* the workplane's entity */

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

/* Appends the workplane (the xy plane through the origin) to the system, which has room. */
static void add_workplane(Slvs_System* sys) {
    const Slvs_hGroup g1 = SLVS_PEER_GROUP;
    double qw, qx, qy, qz;
    Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &qw, &qx, &qy, &qz);
    sys->param[sys->params++] = Slvs_MakeParam(1, g1, 0.0);
    sys->param[sys->params++] = Slvs_MakeParam(2, g1, 0.0);
    sys->param[sys->params++] = Slvs_MakeParam(3, g1, 0.0);
    sys->param[sys->params++] = Slvs_MakeParam(4, g1, qw);
    sys->param[sys->params++] = Slvs_MakeParam(5, g1, qx);
    sys->param[sys->params++] = Slvs_MakeParam(6, g1, qy);
    sys->param[sys->params++] = Slvs_MakeParam(7, g1, qz);
    sys->entity[sys->entities++] = Slvs_MakePoint3d(1, g1, 1, 2, 3);
    sys->entity[sys->entities++] = Slvs_MakeNormal3d(2, g1, 4, 5, 6, 7);
    sys->entity[sys->entities++] = Slvs_MakeWorkplane(SLVS_PEER_WORKPLANE, g1, 1, 2);
}

#endif

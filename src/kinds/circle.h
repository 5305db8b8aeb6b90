// Plane geometry for the circle formulas: vector difference and scalar product, tolerant point
// equality, downward rounding to a grid, the parameter of a point on a line, and the crossings
// of a circle with a line and with a segment. Nothing here keeps state. All tolerances are
// GEOMETRY_EPS in coordinate and in line-parameter units; comparisons with 0 are exact.
// A line with zero direction is accepted everywhere: its only point is P, its parameter is 0,
// and it meets no circle.
#pragma once

namespace zenkor {

constexpr double GEOMETRY_EPS = 1e-6;  // coordinates and line parameters

struct Vektor {
    double x;
    double y;
};

// The points P + lambda*D; D is not normalised, so lambda = 1 is P + D.
struct Line {
    Vektor P;
    Vektor D;
};

struct Circle {
    Vektor M;  // centre
    double R;  // radius
};

// a - b.
Vektor VektorSub(Vektor a, Vektor b);

// The scalar product a.x*b.x + a.y*b.y.
double VektorMul(Vektor a, Vektor b);

// 1 when a and b are identical or within GEOMETRY_EPS of each other in each coordinate
// separately (inclusive), else 0.
int EqualVektor(Vektor a, Vektor b);

// step * floor(x / step): rounds DOWN to a multiple of step, so round(-5e-7, 1e-6) is -1e-6.
// The division may shift the result by one step.
double round(double x, double step);

// 1 when p lies on the line, else 0. The parameter is taken from x when D.x != 0, otherwise
// from y; with a zero direction p is compared with P.
int OnLine(Line line, Vektor p);

// The line parameter of p, rounded down to a multiple of GEOMETRY_EPS; from x when D.x != 0,
// otherwise from y. Does not test that p lies on the line. 0 for a zero direction.
double GetLineLambda(Line line, Vektor p);

// 1 when p lies on the line between a and b (closed, a and b in either order), 0 when it is on
// the line but outside; -1 when p is not on the line, -2 when a or b is not.
int Between(Vektor p, Vektor a, Vektor b, Line line);

// The crossings of the line with the circle: a new WatchMalloc array with room for two points,
// which the caller frees with WatchFree whatever *count says. *count is 0, 1 (tangent) or 2;
// the point further along D comes first. 0 for a zero direction or a discriminant that is not
// a finite number.
Vektor* CircleLineCut(Line line, Circle circle, int* count);

// As CircleLineCut for the segment from a to b of the line (the line runs through a and b):
// keeps, in order, the crossings for which Between does not return 0.
Vektor* SchnittpunktStreckeKreis(Line line, Vektor a, Vektor b, Circle circle, int* count);

}  // namespace zenkor

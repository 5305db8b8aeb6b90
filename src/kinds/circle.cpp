// Plane geometry for the circle formulas. Every operation is a pure function of its records;
// the two crossing routines allocate their result list through the memory watch. No division
// is made by a zero direction component or a zero D*D, so finite records give finite results
// (barring overflow of extreme magnitudes in the line parameter).
#include "kinds/circle.h"

#include <cmath>

#include "base/mallocwatch.h"

namespace zenkor {

namespace {

constexpr int POINT_LIST_SIZE = 2;  // room of every list the crossing routines hand out

// A list with room for two points; the unused entries are zeroed so they are never garbage.
Vektor* NewPointList() {
    auto* list = static_cast<Vektor*>(WatchMalloc(POINT_LIST_SIZE * sizeof(Vektor)));
    for (int i = 0; i < POINT_LIST_SIZE; ++i) list[i] = Vektor{0.0, 0.0};
    return list;
}

Vektor PointAt(const Line& line, double lambda) {
    return Vektor{line.P.x + lambda * line.D.x, line.P.y + lambda * line.D.y};
}

bool IsFinite(Vektor v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The unrounded parameter of p: from x when the direction has an x component, else from y,
// else 0 (a zero direction has only the point P).
double RawLambda(const Line& line, Vektor p) {
    if (line.D.x != 0.0) return (p.x - line.P.x) / line.D.x;
    if (line.D.y != 0.0) return (p.y - line.P.y) / line.D.y;
    return 0.0;
}

}  // namespace

Vektor VektorSub(Vektor a, Vektor b) { return Vektor{a.x - b.x, a.y - b.y}; }

double VektorMul(Vektor a, Vektor b) { return a.x * b.x + a.y * b.y; }

int EqualVektor(Vektor a, Vektor b) {
    // The exact test first: it also holds for equal infinite coordinates, whose difference is
    // not a number.
    if (a.x == b.x && a.y == b.y) return 1;
    return std::fabs(a.x - b.x) <= GEOMETRY_EPS && std::fabs(a.y - b.y) <= GEOMETRY_EPS ? 1 : 0;
}

double round(double x, double step) { return step * std::floor(x / step); }

int OnLine(Line line, Vektor p) {
    // For a zero direction the parameter is 0 and q is P itself.
    return EqualVektor(PointAt(line, RawLambda(line, p)), p);
}

double GetLineLambda(Line line, Vektor p) {
    if (line.D.x == 0.0 && line.D.y == 0.0) return 0.0;
    return round(RawLambda(line, p), GEOMETRY_EPS);
}

int Between(Vektor p, Vektor a, Vektor b, Line line) {
    if (!OnLine(line, p)) return -1;
    if (!OnLine(line, a) || !OnLine(line, b)) return -2;
    const double la = GetLineLambda(line, a);
    const double lb = GetLineLambda(line, b);
    const double lp = GetLineLambda(line, p);
    // A parameter that is not a number fails both comparisons and gives 0.
    return (lb <= lp && lp <= la) || (la <= lp && lp <= lb) ? 1 : 0;
}

Vektor* CircleLineCut(Line line, Circle circle, int* count) {
    Vektor* list = NewPointList();
    *count = 0;

    // With the centre moved to the origin the parameters solve e*l^2 + 2a*l + c - R^2 = 0.
    const Vektor moved = VektorSub(line.P, circle.M);
    const double a = VektorMul(moved, line.D);
    const double c = VektorMul(moved, moved);
    const double e = VektorMul(line.D, line.D);
    // A zero direction, or one so short that D*D underflows, meets nothing.
    if (e == 0.0) return list;

    // Rounding down makes a line that misses by a rounding error miss (a tiny negative
    // discriminant becomes -GEOMETRY_EPS) and one that nearly touches a tangent (0).
    const double discriminant =
        round(a * a - c * e + circle.R * circle.R * e, GEOMETRY_EPS);
    // Overflowing products give an infinite discriminant or none at all; neither names a point.
    if (!std::isfinite(discriminant) || discriminant < 0.0) return list;

    const double s = std::sqrt(discriminant);
    const double lambda1 = -a / e + s / e;
    const double lambda2 = -a / e - s / e;
    const Vektor first = PointAt(line, lambda1);
    const Vektor second = PointAt(line, lambda2);
    if (!IsFinite(first) || !IsFinite(second)) return list;

    list[0] = first;
    *count = 1;
    // Parameters within GEOMETRY_EPS are one touching point.
    if (std::fabs(lambda1 - lambda2) > GEOMETRY_EPS) {
        list[1] = second;
        *count = 2;
    }
    return list;
}

Vektor* SchnittpunktStreckeKreis(Line line, Vektor a, Vektor b, Circle circle, int* count) {
    Vektor* list = NewPointList();
    *count = 0;

    int cuts = 0;
    Vektor* crossings = CircleLineCut(line, circle, &cuts);
    // Only a point found outside the segment is dropped; one that Between cannot place on the
    // line (-1, -2) is kept.
    for (int i = 0; i < cuts; ++i)
        if (Between(crossings[i], a, b, line) != 0) list[(*count)++] = crossings[i];
    WatchFree(crossings);
    return list;
}

}  // namespace zenkor

// Point equality ("P="): two points of the plane coincide, x1 = x2 and y1 = y2. Terms: x1 y1 x2
// y2; x1 and y1 are variables, x2 and y2 both variables or both numbers. The kind keeps no
// state: the derivation intersects the intervals axis by axis, and the solving step copies the
// more recently changed point onto the older one.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

constexpr double POINTEQ_ERROR_EPS = 1e-4;  // distances up to this count as no error

// Each axis gets the intersection of the two intervals (x lower, x upper, y lower, y upper, in
// this order). 1 when a bound setter refused (contradiction), 2 otherwise.
int DerivePointeqBounds(Formula* formula);

// The older point (by time marks) takes the other's coordinates. 1 success, 0 a value setter
// refused (the y coordinate is then left alone).
int SolvePointEqual(Formula* formula);

// Exact equality of both coordinates; with all four terms fixed the formula is marked IsTrue.
int PointEqualIsTrue(Formula* formula);

// The distance of the two points, 0 when it is not above POINTEQ_ERROR_EPS.
double PointEqualError(const Formula* formula);

}  // namespace zenkor

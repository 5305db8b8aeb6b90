// Product formulas: x * y = z. Terms: the factors x and y (variables) and z (a variable or a
// number). "=" and "=:" differ only in the solving step: with "=:" (ModeBits bit 31 clear) z is
// changed first. The kind keeps no state: the derivation narrows each bound by interval
// arithmetic, and the solving step scales the least recently changed terms by the ratio that
// the product still lacks.
#pragma once

#include <cstdint>

#include "store/formula_record.h"

namespace zenkor {

constexpr uint32_t PRODUCT_PLAIN = 1u << 31;  // ModeBits: "=" (clear for "=:")
constexpr double PRODUCT_RATIO_EPS = 1e-15;   // a ratio this close to 1 is met

// Interval propagation, three blocks from the bounds as they were on entry: x from z / y, y
// from z / x (by the sign and ends of the divisor's interval), z from x * y. A quotient or
// product that is not finite derives nothing. 1 when a bound setter refused or the number z
// lies outside the interval of x * y (contradiction), 2 otherwise.
int DeriveProductBounds(Formula* formula);

// Repairs a violated product by scaling its free terms, the oldest first (z first with "=:"):
// each takes the ratio the product still lacks, or its violated bound and leaves the rest to
// the next. With z exactly 0 a factor's target is 0. 1 success, 0 when no term could meet z.
int SolveProduct(Formula* formula);

// 1 when the product of the factors differs from z by less than Zenkor.Epsilon.
int ProductFormulaIsTrue(Formula* formula);

// |z - x * y|, without a tolerance.
double ProduktFormulaError(const Formula* formula);

}  // namespace zenkor

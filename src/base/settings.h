// The settings record: one global instance, `Zenkor`, read by every part of the solver and
// changed only by the command-line option, the settings commands and formula creation and
// deletion (`NFormulas`).
#pragma once

#include <cstdint>

namespace zenkor {

constexpr int MAX_WEIGHT = 10;  // the largest formula weight
constexpr int MAX_DECIMALS = 9; // the most decimals results are given with

struct Settings {
    int32_t AllowCycles = 1;  // 0: a variable may change at most NFormulas times per solved formula
    int32_t Verbose = 0;      // trace level; nonzero traces the solver and lists hidden variables
    int32_t Persistent = 0;   // nonzero keeps variables no formula uses when a formula is deleted
    int32_t PrintTimes = 0;   // nonzero prints timing and answer counts
    int32_t Timeout = 0;      // seconds; 0 means no limit
    int32_t ShowHidden = 0;   // nonzero makes value listings show hidden variables
    int32_t Simultaneous = 1; // nonzero solves a cycle that propagation cannot settle at once
    double SearchTime = 0.0;  // seconds the whole search of one solve may take; 0 no limit
    int32_t Decimals = 0;     // decimals of results (0..MAX_DECIMALS); 0 whole units
    double Epsilon = 0.005;   // value tolerance
    double Epsilon2 = 2.5e-5; // Epsilon squared, kept in step with it
    int32_t NFormulas = 0;    // formulas in existence, OR alternatives included
};


}  // namespace zenkor

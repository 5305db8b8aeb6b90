// Solving a set of formulas at once. The set becomes a system F(x) = 0 of one row per linear
// equation, circle and product, two per point equality, and one per inequality that is taken
// as an equation (it was violated at the start, or the solution crossed it). Each step solves
// (J D J' + mu I) y = -F and moves x by D J' y: the smallest move, weighted by D, that the
// linearised system asks for, damped by mu where the linearisation does not hold. D is 1 for
// a free variable, 1 / HELD_WEIGHT for a given value that the relaxed branch may move, and 0
// for a variable held at a bound it ran into.
#include "engine/simultaneous.h"

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "engine/session.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

using Triplet = Eigen::Triplet<double>;
using SparseMatrix = Eigen::SparseMatrix<double>;
using Vector = Eigen::VectorXd;

constexpr double MU_START = 1e-10;  // damping, relative to the mean diagonal of J D J'
constexpr double MU_MIN = 1e-14;
constexpr double MU_MAX = 1e10;     // damped this far without progress: no solution
constexpr double MIN_DISTANCE = 1e-12;  // a circle's points closer than this have no direction
constexpr int BOUND_RELEASES = 2;       // times the unknowns held at bounds go free again

struct VariableIndexHash {
    size_t operator()(const Variable* var) const { return std::hash<const Variable*>()(var); }
};
using VariableIndex =
    std::unordered_map<const Variable*, int, VariableIndexHash, std::equal_to<const Variable*>,
                       WatchAllocator<std::pair<const Variable* const, int>>>;

struct System {
    WatchVector<Formula*> Formulas;
    WatchVector<uint8_t> Active;       // per formula: an inequality taken as an equation
    WatchVector<int> TermStart;        // per formula: its first entry in TermUnknown
    WatchVector<int> TermUnknown;      // per term: the index of its unknown, or -1
    WatchVector<Variable*> Unknowns;
    WatchVector<Term*> UnknownTerms;   // a term of each unknown, for the setter and its trace
    VariableIndex Index;
    WatchVector<double> Spread;        // D: how freely each unknown moves
    Vector X;
    double Tolerance = SIMULTANEOUS_TOLERANCE;
    bool OpenBounds = false;           // every unknown between the infinite bounds
};


bool IsInequality(const Formula* formula) {
    return formula->Type == FT_GE || formula->Type == FT_LE;
}

double Lower(const System& system, int unknown) {
    return system.OpenBounds ? -INFINITE_BOUND : system.Unknowns[unknown]->LowerBound;
}
double Upper(const System& system, int unknown) {
    return system.OpenBounds ? INFINITE_BOUND : system.Unknowns[unknown]->UpperBound;
}

// The value of term `j` of formula `k` at the point x.
double ValueAt(const System& system, const Vector& x, int k, int j) {
    const int unknown = system.TermUnknown[system.TermStart[k] + j];
    return unknown >= 0 ? x[unknown] : TermValue(system.Formulas[k]->Terms[j]);
}

// The residual Σ c·x - d of a linear formula at x.
double LinearResidual(const System& system, const Vector& x, int k) {
    const Formula* formula = system.Formulas[k];
    const int n = formula->NTerms;
    double sum = 0.0;
    for (int j = 0; j + 1 < n; j += 2)
        sum += TermValue(formula->Terms[j]) * ValueAt(system, x, k, j + 1);
    return sum - ValueAt(system, x, k, n - 1);
}

// Whether an inequality not taken as an equation is violated at x.
bool Violated(const System& system, const Vector& x, int k) {
    const double residual = LinearResidual(system, x, k);
    return system.Formulas[k]->Type == FT_GE ? residual < -system.Tolerance
                                             : residual > system.Tolerance;
}

// The rows of the system at x: residuals into f, and (when wanted) the derivatives by the
// unknowns into the triplets.
void Evaluate(const System& system, const Vector& x, WatchVector<double>& f,
              WatchVector<Triplet>* jacobian) {
    f.clear();
    if (jacobian != nullptr) jacobian->clear();
    auto derivative = [&](int k, int j, double value) {
        const int unknown = system.TermUnknown[system.TermStart[k] + j];
        if (jacobian != nullptr && unknown >= 0)
            jacobian->emplace_back(static_cast<int>(f.size()), unknown, value);
    };
    for (size_t i = 0; i < system.Formulas.size(); i++) {
        const int k = static_cast<int>(i);
        const Formula* formula = system.Formulas[i];
        switch (formula->Type) {
            case FT_EQ:
            case FT_GE:
            case FT_LE:
            case FT_L_EQ: {
                if (IsInequality(formula) && !system.Active[i]) break;
                const int n = formula->NTerms;
                for (int j = 0; j + 1 < n; j += 2)
                    derivative(k, j + 1, TermValue(formula->Terms[j]));
                derivative(k, n - 1, -1.0);
                f.push_back(LinearResidual(system, x, k));
                break;
            }
            case FT_P_EQ:
                derivative(k, 0, 1.0);
                derivative(k, 2, -1.0);
                f.push_back(ValueAt(system, x, k, 0) - ValueAt(system, x, k, 2));
                derivative(k, 1, 1.0);
                derivative(k, 3, -1.0);
                f.push_back(ValueAt(system, x, k, 1) - ValueAt(system, x, k, 3));
                break;
            case FT_R_EQ: {
                const double dx = ValueAt(system, x, k, 0) - ValueAt(system, x, k, 3);
                const double dy = ValueAt(system, x, k, 1) - ValueAt(system, x, k, 4);
                const double distance = std::hypot(dx, dy);
                // Points on top of each other have no direction to part in: take the x axis.
                const double ux = distance > MIN_DISTANCE ? dx / distance : 1.0;
                const double uy = distance > MIN_DISTANCE ? dy / distance : 0.0;
                derivative(k, 0, ux);
                derivative(k, 1, uy);
                derivative(k, 2, -1.0);
                derivative(k, 3, -ux);
                derivative(k, 4, -uy);
                f.push_back(distance - ValueAt(system, x, k, 2));
                break;
            }
            case FT_PRODUCT: {
                const double a = ValueAt(system, x, k, 0);
                const double b = ValueAt(system, x, k, 1);
                derivative(k, 0, b);
                derivative(k, 1, a);
                derivative(k, 2, -1.0);
                f.push_back(a * b - ValueAt(system, x, k, 2));
                break;
            }
            default:
                break;
        }
    }
}

double SquaredNorm(const WatchVector<double>& f) {
    double sum = 0.0;
    for (double value : f) sum += value * value;
    return sum;
}

double MaxMagnitude(const WatchVector<double>& f) {
    double largest = 0.0;
    for (double value : f) largest = std::max(largest, std::fabs(value));
    return largest;
}

// Takes every inequality that x violates as an equation from now on. True when one was added.
bool ActivateViolated(System& system, const Vector& x) {
    bool added = false;
    for (size_t i = 0; i < system.Formulas.size(); i++) {
        if (!IsInequality(system.Formulas[i]) || system.Active[i]) continue;
        if (Violated(system, x, static_cast<int>(i))) {
            system.Active[i] = 1;
            added = true;
        }
    }
    return added;
}

// The damped Gauss-Newton iteration from system.X. True when every row holds within the
// tolerance and no inequality is violated; system.X then holds the solution, and otherwise
// the last point reached. `pinned` tells whether an unknown was held at a bound on the way.
bool Iterate(System& system, int budget, bool* pinned) {
    const int n = static_cast<int>(system.Unknowns.size());
    WatchVector<double> f, trial_f;
    WatchVector<Triplet> triplets, trial_triplets;
    ActivateViolated(system, system.X);
    Evaluate(system, system.X, f, &triplets);
    double cost = SquaredNorm(f);
    double mu = MU_START;
    SparseMatrix jacobian, normal;
    Eigen::SimplicialLDLT<SparseMatrix> factor;
    Vector spread(n), trial(n), step(n);
    for (int i = 0; i < n; i++) spread[i] = system.Spread[static_cast<size_t>(i)];
    // Steps refused and tried again with more damping count too, so that a large set that
    // makes no progress stops after about as many factorisations as steps were allowed.
    int factorisations = 2 * budget + 20;

    for (int iteration = 0; iteration < budget; iteration++) {
        Engine->Figures.Iterations = iteration;
        if (MaxMagnitude(f) <= system.Tolerance) {
            if (!ActivateViolated(system, system.X)) return true;
            Evaluate(system, system.X, f, &triplets);
            cost = SquaredNorm(f);
        }
        const int m = static_cast<int>(f.size());
        jacobian.resize(m, n);
        jacobian.setFromTriplets(triplets.begin(), triplets.end());
        normal = jacobian * spread.asDiagonal() * jacobian.transpose();
        double mean_diagonal = 0.0;
        for (int r = 0; r < m; r++) mean_diagonal += normal.coeff(r, r);
        mean_diagonal = m > 0 ? std::max(mean_diagonal / m, 1e-12) : 1.0;
        Vector rhs(m);
        for (int r = 0; r < m; r++) rhs[r] = -f[static_cast<size_t>(r)];

        bool improved = false;
        while (!improved) {
            if (factorisations-- <= 0) return false;
            SparseMatrix damped = normal;
            for (int r = 0; r < m; r++) damped.coeffRef(r, r) += mu * mean_diagonal;
            factor.compute(damped);
            if (factor.info() == Eigen::Success) {
                const Vector y = factor.solve(rhs);
                step = spread.asDiagonal() * (jacobian.transpose() * y);
                for (int i = 0; i < n; i++) {
                    trial[i] =
                        std::clamp(system.X[i] + step[i], Lower(system, i), Upper(system, i));
                }
                Evaluate(system, trial, trial_f, &trial_triplets);
                const double trial_cost = SquaredNorm(trial_f);
                if (std::isfinite(trial_cost) && trial_cost < cost) {
                    // A step that went on into a bound leaves that unknown at the bound.
                    for (int i = 0; i < n; i++) {
                        const double wanted = system.X[i] + step[i];
                        if (spread[i] != 0.0 && (wanted < Lower(system, i) - BOUND_EPS ||
                                                 wanted > Upper(system, i) + BOUND_EPS)) {
                            spread[i] = 0.0;
                            *pinned = true;
                        }
                    }
                    const bool stalled = cost - trial_cost <= 1e-15 * cost;
                    system.X = trial;
                    f.swap(trial_f);
                    triplets.swap(trial_triplets);
                    cost = trial_cost;
                    mu = std::max(mu / 10.0, MU_MIN);
                    improved = true;
                    // Least squares reached, but not zero: the rows cannot all hold.
                    if (stalled && MaxMagnitude(f) > system.Tolerance) return false;
                    continue;
                }
            }
            mu *= 10.0;
            if (mu > MU_MAX) return false;
        }
    }
    // The last step allowed may have been the one that got there.
    return MaxMagnitude(f) <= system.Tolerance && !ActivateViolated(system, system.X);
}

// Iterate, and again from where it stopped with every unknown free once more, should holding
// one at a bound have failed: it may have run into the bound before the inequalities that
// lead away from it were taken as equations.
bool Converge(System& system, int budget) {
    for (int round = 0;; round++) {
        bool pinned = false;
        if (Iterate(system, budget, &pinned)) return true;
        if (!pinned || round == BOUND_RELEASES) return false;
    }
}

// The unknown of a variable term, made on first sight.
int UnknownOf(System& system, Term* term) {
    Variable* var = term->VarRef;
    auto found = system.Index.find(var);
    if (found != system.Index.end()) return found->second;
    const int index = static_cast<int>(system.Unknowns.size());
    system.Index.emplace(var, index);
    system.Unknowns.push_back(var);
    system.UnknownTerms.push_back(term);
    return index;
}

// A variable the search may move now: not fixed and, until the branch relaxed, not given.
bool MayMove(const Variable* var) {
    if (var->UpperBound - var->LowerBound < BOUND_EPS) return false;
    return !(var->IsNewVal && Base->State == STATE_NORMAL);
}

// A radius that the formula's ways of repair do not include stays as it is.
bool HeldRadius(const Formula* formula, int term) {
    return formula->Type == FT_R_EQ && term == 2 && (formula->ModeBits & RMODE_RADIUS) == 0;
}

// Numbers the unknowns of system.Formulas and fills the term map. With `open`, every variable
// is an unknown; otherwise those that MayMove and no formula holds as its radius.
void Build(System& system, bool open) {
    system.OpenBounds = open;
    WatchVector<const Variable*> held;
    if (!open) {
        for (const Formula* formula : system.Formulas)
            if (HeldRadius(formula, 2) && formula->Terms[2]->Type == TERM_VAR)
                held.push_back(formula->Terms[2]->VarRef);
        std::sort(held.begin(), held.end());
    }
    double magnitude = 1.0;
    for (Formula* formula : system.Formulas) {
        system.TermStart.push_back(static_cast<int>(system.TermUnknown.size()));
        for (int j = 0; j < formula->NTerms; j++) {
            Term* term = formula->Terms[j];
            magnitude = std::max(magnitude, std::fabs(TermValue(term)));
            const bool unknown =
                term->Type == TERM_VAR &&
                (open || (MayMove(term->VarRef) &&
                          !std::binary_search(held.begin(), held.end(), term->VarRef)));
            system.TermUnknown.push_back(unknown ? UnknownOf(system, term) : -1);
        }
    }
    system.Tolerance = SIMULTANEOUS_TOLERANCE * magnitude;
    system.Spread.resize(system.Unknowns.size());
    for (size_t i = 0; i < system.Unknowns.size(); i++)
        system.Spread[i] = system.Unknowns[i]->IsNewVal ? 1.0 / HELD_WEIGHT : 1.0;
}

bool TakesPart(const Formula* formula) {
    if (!SolvableAtOnce(formula)) return false;
    // Of an OR formula only the alternative chosen in this branch is in force.
    return !IsOrConstraint(formula) || formula->Attachment == 2;
}

// The formulas around `seed` joined by variables that may move: with `whole`, all of them;
// otherwise those that propagation took up more than once.
void Gather(System& system, Formula* seed, bool whole) {
    WatchSet<const Formula*> seen;
    system.Formulas.push_back(seed);
    seen.insert(seed);
    for (size_t next = 0; next < system.Formulas.size(); next++) {
        const Formula* formula = system.Formulas[next];
        for (int j = 0; j < formula->NTerms; j++) {
            const Term* term = formula->Terms[j];
            if (term->Type != TERM_VAR || !MayMove(term->VarRef)) continue;
            const Variable* var = term->VarRef;
            for (uint32_t d = 0; d < var->NDependents; d++) {
                Formula* other = var->Dependents[d];
                if ((!whole && other->NEval < 2) || !TakesPart(other) || !seen.insert(other).second)
                    continue;
                system.Formulas.push_back(other);
            }
        }
    }
}

// Starts the iteration at the given values of the unknowns, clamped into their bounds, with no
// inequality taken as an equation yet.
void StartAt(System& system, bool from_start_values) {
    const int n = static_cast<int>(system.Unknowns.size());
    system.X.resize(n);
    for (int i = 0; i < n; i++) {
        const Variable* var = system.Unknowns[static_cast<size_t>(i)];
        const double value = from_start_values ? var->StartValue : var->Value;
        system.X[i] = std::clamp(value, Lower(system, i), Upper(system, i));
    }
    system.Active.assign(system.Formulas.size(), 0);
}

// Writes the solution through the value setter; false when no value moved by more than
// the value tolerance. A value the
// cycle limit or the time counter refuses is stored all the same; its formulas are queued
// here, as the setter would have.
bool WriteBack(System& system) {
    bool wrote = false;
    for (size_t i = 0; i < system.Unknowns.size(); i++) {
        Variable* var = system.Unknowns[i];
        const double value = system.X[static_cast<int>(i)];
        if (value == var->Value) continue;
        // A change the setter would not count does not count here either.
        if (std::fabs(value - var->Value) > Base->Zenkor.Epsilon) wrote = true;
        if (SetTermValue(system.UnknownTerms[i], value) != 0 && var->Value == value)
            PushVariable(var, REASON_VALUE);
    }
    return wrote;
}

}  // namespace

bool SolvableAtOnce(const Formula* formula) {
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
        case FT_P_EQ:
        case FT_R_EQ:
        case FT_PRODUCT:
            return true;
        default:
            return false;
    }
}

int SolveCycleAtOnce(Formula* formula, bool whole) {
    Engine->Figures = {0, 0, 0};
    if (!TakesPart(formula)) return 0;
    System system;
    Gather(system, formula, whole);
    Build(system, false);
    Engine->Figures.Formulas = static_cast<int32_t>(system.Formulas.size());
    Engine->Figures.Unknowns = static_cast<int32_t>(system.Unknowns.size());
    // One formula alone is no cycle: its own solver has done what can be done with it.
    const bool fits = system.Formulas.size() >= 2 && !system.Unknowns.empty() &&
                      system.Unknowns.size() <= static_cast<size_t>(SIMULTANEOUS_MAX_UNKNOWNS);
    // The values the search started from first, so that the solution is the one nearest to
    // them; the values propagation has reached, should the method not get there from those.
    // A part of a larger rigid set converges slowly, if at all, against the rest held where it
    // is: its budget is short, and the whole set is tried next.
    const int budget = whole ? SIMULTANEOUS_ITERATIONS : SIMULTANEOUS_NARROW_ITERATIONS;
    bool solved = false;
    if (fits) {
        StartAt(system, true);
        solved = Converge(system, budget);
        if (!solved) {
            StartAt(system, false);
            solved = Converge(system, budget);
        }
    }
    // A set that holds already is not what keeps the branch from settling.
    if (!solved || !WriteBack(system)) return 0;
    if (Base->Zenkor.Verbose) {
        std::fprintf(Base->Out, "Solved %d formulas in %d unknowns at once in %d steps\n",
                     Engine->Figures.Formulas, Engine->Figures.Unknowns,
                     Engine->Figures.Iterations);
    }
    return 1;
}

int FormulasAreSolvable(const WatchVector<Formula*>& formulas) {
    System system;
    for (Formula* formula : formulas)
        if (SolvableAtOnce(formula) && !IsOrConstraint(formula)) system.Formulas.push_back(formula);
    Build(system, true);
    StartAt(system, false);
    return Converge(system, SIMULTANEOUS_ITERATIONS) ? 1 : 0;
}

SimultaneousFigures GetSimultaneousFigures() { return Engine->Figures; }

}  // namespace zenkor

// The reasons of the interactive dialect, one table of mistakes: each input is a session of
// the interactive dialect on a file (as the fuzz target runs one), and its output must hold the
// reason once. The same sessions in the machine dialect hold no reason at all.
#include "shell/explain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/exit.h"
#include "engine/solve.h"
#include "shell/main.h"
#include "child_run.h"
#include "shell/scanner.h"

namespace zenkor {
namespace {

// Standard output and standard error of a session on `input`, one after the other.
std::string RunSessionOn(const std::string& input, int interactive) {
    return RunInChild(input, true, [interactive] {
        InstallSolver();
        static char name[] = "zenkor";
        char* argv[] = {name, nullptr};
        StartUp(1, argv);
        Solver.Init();
        RunSession(interactive);
        Exit(0);
    }).Out;
}

struct ReasonCase {
    const char* Input;   // the lines of the session
    const char* Reason;  // the line that must follow the messages
};

const std::string TOO_LARGE = "val 1" + std::string(400, '0') + "\n";

const ReasonCase CASES[] = {
    // the shapes of the other kinds, at their operator or at the term too many
    {"add a P= b 4\n", "column 7: a point equality is p P= q, or p P= x y with two numbers"},
    {"add a R= 5\n",
     "column 7: a distance is p R= r q: a point, the radius (a number or a variable), a point"},
    {"add a.v b.v = c.v d.v\n",
     "column 19: a product is a.v b.v = c, two variables and then one variable or number; in a "
     "linear formula each variable needs its coefficient"},
    {"add x.v y.v z.v = 3\n",
     "column 19: a product is a.v b.v = c, two variables and then one variable or number; in a "
     "linear formula each variable needs its coefficient"},
    {"add fix: a.v b.v\n", "column 14: fix: takes one term, as in fix: a.v"},
    // linear formulas: the mended line in the order written, a point, a number too many
    {"add x.v >= 3\n", "column 5: a term of a linear formula needs its coefficient: add 1 x.v >= 3"},
    {"add 1 a.v + b.v <= 4\n",
     "column 13: a term of a linear formula needs its coefficient: add 1 a.v + 1 b.v <= 4"},
    {"add 1 a.v 1 q = 3\n",
     "column 13: 'q' without a dot is a point, two variables (.x and .y); a linear formula takes "
     "variables with a dot, as in 1 q.v"},
    // refused and dropped without a message of the checker's own, and a point with itself
    {"add = 5\n",
     "column 5: no variable is left once repeated variables are merged and zero coefficients "
     "dropped, so the formula is refused"},
    {"add 2 a.v -2 a.v = 0\n",
     "column 18: no variable is left once repeated variables are merged and zero coefficients "
     "dropped, and 0 against 0 always holds: the formula is dropped"},
    {"add p P= p\n", "column 7: a point equated with itself always holds: the formula is dropped"},
    // command words
    {"exit now\n", "column 1: exit must end its line, with nothing after it"},
    {"purge x\n", "column 7: 'x' is no command; help lists the commands"},
    {"x.v = 3\n", "column 1: 'x.v' is no command; a formula begins with add: add x.v = 3"},
    // arguments that do not fit the command
    {"new 5\n", "column 5: new takes the names of the variables that val will set"},
    {"val x\n", "column 5: val takes numbers, the values of the variables that new announced"},
    {"new a.v\nval 1 2\n", "column 7: new announced 1 variable, and this is value 2"},
    {"set epsilon x.v\n", "column 13: epsilon takes a number"},
    {"unhide 7\n", "column 8: unhide takes variable names"},
    {"weight 3\n", "column 8: weight takes a setting and its value; set sets a variable"},
    {TOO_LARGE.c_str(), "column 5: the number is too large to be read"},
    {"del 1 =\n", "column 7: '=' belongs in a formula, after add"},
    // characters that have no meaning where they stand
    {"set a.v 3 # c\n", "column 11: '#' starts a comment only at the start of a line"},
    {"add 1 a.v = 3 , 4\n", "column 15: numbers are written with '.', and terms are separated by blanks"},
    {"add 1 a.v = (3)\n", "column 13: formulas have no parentheses: c1 x1.v c2 x2.v ... = d"},
};

TEST(Reasons, EachMistakeOfTheInteractiveDialectGetsItsReason) {
    for (const ReasonCase& c : CASES) {
        const std::string out = RunSessionOn(c.Input, 1);
        const std::string line = std::string(c.Reason) + "\n";
        std::size_t found = 0;
        for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            found++;
        EXPECT_EQ(found, 1u) << c.Input << out;
    }
}

TEST(Reasons, TheMachineDialectGivesNone) {
    for (const ReasonCase& c : CASES) {
        const std::string out = RunSessionOn(c.Input, 0);
        EXPECT_EQ(out.find("column "), std::string::npos) << c.Input << out;
    }
}

}  // namespace
}  // namespace zenkor

// The typed path against the text path: announcing and dragging through handles replies, warns
// and changes exactly what "new" and "val" lines do, zenkor_changes names the variables of the
// solution lines in their order with the values they show, and the values and bounds read
// through handles are those of the listing. And what the typed path refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api_session.h"
#include "zenkor.h"

namespace zenkor {
namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A "new" or "val" line through the typed path: the names looked up (made when missing, as
// "new" does), the values given in order.
LineResult Typed(zenkor_solver* z, const std::string& line) {
    const std::vector<std::string> words = Words(line);
    int reply = 12345;
    int status;
    if (words[0] == "new") {
        std::vector<zenkor_var> vars;
        for (std::size_t k = 1; k < words.size(); k++) {
            zenkor_var var = -1;
            EXPECT_EQ(zenkor_variable(z, words[k].c_str(), &var), ZENKOR_OK) << words[k];
            vars.push_back(var);
        }
        vars.reserve(1);  // a valid pointer for an empty announcement
        status = zenkor_announce(z, vars.data(), vars.size(), &reply);
    } else {
        std::vector<double> values;
        for (std::size_t k = 1; k < words.size(); k++)
            values.push_back(std::atof(words[k].c_str()));
        values.reserve(1);
        status = zenkor_drag(z, values.data(), values.size(), &reply);
    }
    return Collect(z, status, reply);
}

// The changes of the last typed call against the solution lines of the same line run as text:
// the same names in the same order, each value as its line shows it with `decimals` decimals.
void ExpectChangesMatchLines(zenkor_solver* z, const std::string& output, int decimals,
                             const std::string& label) {
    const auto lines = SolutionLines(output);
    std::size_t count = 0;
    const zenkor_change* changes = zenkor_changes(z, &count);
    ASSERT_EQ(count, lines.size()) << label << "\n" << output;
    for (std::size_t k = 0; k < count; k++) {
        const char* name = zenkor_variable_name(z, changes[k].var);
        ASSERT_NE(name, nullptr) << label << " change " << k;
        EXPECT_EQ(name, lines[k].first) << label << " change " << k;
        if (decimals == 0) {
            EXPECT_EQ(Whole(changes[k].value), lines[k].second) << label << " " << name;
        } else {
            EXPECT_NEAR(changes[k].value, std::atof(lines[k].second.c_str()),
                        0.5 * std::pow(10.0, -decimals) + 1e-9)
                << label << " " << name;
        }
    }
}

// Every variable of the listing read through its handle: the name, the value and the bounds
// as the listing shows them ("a.v 3[-oo|10]", or "a.v [3]" for a fixed one).
void ExpectReadsMatchListing(zenkor_solver* z, const std::string& listing,
                             const std::string& label) {
    auto number = [](const std::string& text, double infinite) {
        if (text == "-oo") return -infinite;
        if (text == "+oo") return infinite;
        return std::atof(text.c_str());
    };
    for (const std::string& line : SplitLines(listing)) {
        const std::size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        std::string rest = line.substr(blank + 1);
        double value, lower, upper;
        if (rest[0] == '[') {
            value = lower = upper = std::atof(rest.c_str() + 1);
        } else {
            const std::size_t open = rest.find('['), bar = rest.find('|'), close = rest.find(']');
            value = std::atof(rest.substr(0, open).c_str());
            lower = number(rest.substr(open + 1, bar - open - 1), 1e7);
            upper = number(rest.substr(bar + 1, close - bar - 1), 1e7);
        }
        zenkor_var var = -1, again = -2;
        ASSERT_EQ(zenkor_find_variable(z, name.c_str(), &var), ZENKOR_OK) << label << " " << name;
        ASSERT_EQ(zenkor_variable(z, name.c_str(), &again), ZENKOR_OK) << label << " " << name;
        EXPECT_EQ(var, again) << label << " " << name;
        EXPECT_STREQ(zenkor_variable_name(z, var), name.c_str()) << label;
        double v = 0, lo = 0, hi = 0;
        ASSERT_EQ(zenkor_value(z, var, &v), ZENKOR_OK) << label << " " << name;
        ASSERT_EQ(zenkor_bounds(z, var, &lo, &hi), ZENKOR_OK) << label << " " << name;
        EXPECT_NEAR(v, value, 0.0051) << label << " " << line;
        EXPECT_NEAR(lo, lower, 0.0051) << label << " " << line;
        EXPECT_NEAR(hi, upper, 0.0051) << label << " " << line;
    }
}

// The page layout of the README (two boxes, a caption over one of them), a circle, and the
// drags a client may get wrong: before any announcement, beyond the range, with fewer and
// with more values than announced, with none, after a contradiction and with decimals.
const char* const STEPS[] = {
    "val 5",
    "add 1 a.l >= 0", "add 1 b.r <= 100", "add 1 a.r -1 a.l = 30", "add 1 b.r -1 b.l = 20",
    "add 1 b.l -1 a.r >= 10", "add 1 c.x -1 a.l = 15", "add| 1 c.x -1 b.l = 10",
    "new c.x", "val 75", "val 30000000", "new a.l", "val 50",
    "new a.l c.x", "val 5 7", "val 20", "val 5 7 9",
    "add p R= 40 q", "add q P= 0 0", "new p.x p.y", "val 30 30", "val 0 40",
    "add 1 a.l <= -5", "new c.x", "val 3", "del 10", "new c.x", "val 3",
    "new", "val", "val 4",
    "set decimals 2", "new b.l", "val 47.123", "new b.l n.v", "val 60.5 -3.25",
};

TEST(Typed, AnnounceAndDragAgreeWithTheirLinesStepByStep) {
    SolverPtr text = OpenSolver();
    SolverPtr typed = OpenSolver();
    int decimals = 0;
    for (const char* step : STEPS) {
        const std::string line = step;
        const LineResult a = Command(text.get(), line);
        ASSERT_EQ(a.Status, ZENKOR_OK) << line;
        const bool drag = line.rfind("new", 0) == 0 || line.rfind("val", 0) == 0;
        const LineResult b = drag ? Typed(typed.get(), line) : Command(typed.get(), line);
        EXPECT_EQ(b.Status, ZENKOR_OK) << line << ": " << b.Error;
        EXPECT_EQ(b.Reply, a.Reply) << line;
        EXPECT_EQ(b.Messages, a.Messages) << line;
        if (line.rfind("set decimals ", 0) == 0) decimals = std::atoi(line.c_str() + 13);
        if (drag) {
            ExpectChangesMatchLines(typed.get(), a.Output, decimals, line);
        } else {
            EXPECT_EQ(b.Output, a.Output) << line;
        }
        const std::string listing = Command(text.get(), "listvalues").Output;
        EXPECT_EQ(Command(typed.get(), "listvalues").Output, listing) << "after " << line;
        ExpectReadsMatchListing(typed.get(), listing, "after " + line);
    }
}

TEST(Typed, NewVariablesStartAtZeroWithOpenBounds) {
    SolverPtr solver = OpenSolver();
    zenkor_var var = -1, found = -2;
    ASSERT_EQ(zenkor_variable(solver.get(), "p1.x", &var), ZENKOR_OK);
    ASSERT_EQ(zenkor_find_variable(solver.get(), "p1.x", &found), ZENKOR_OK);
    EXPECT_EQ(found, var);
    double value = 1, lower = 0, upper = 0;
    ASSERT_EQ(zenkor_value(solver.get(), var, &value), ZENKOR_OK);
    ASSERT_EQ(zenkor_bounds(solver.get(), var, &lower, &upper), ZENKOR_OK);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(lower, -1e7);
    EXPECT_EQ(upper, 1e7);
    // The text path knows it by that name.
    EXPECT_EQ(Command(solver.get(), "add 1 p1.x = 4").Reply, 1);
    EXPECT_EQ(Command(solver.get(), "new p1.x").Reply, 0);
    ASSERT_EQ(zenkor_value(solver.get(), var, &value), ZENKOR_OK);
    EXPECT_EQ(value, 4.0);
}

TEST(Typed, RefusesBadNamesAndHandlesAndChangesNothing) {
    SolverPtr solver = OpenSolver();
    zenkor_solver* z = solver.get();
    ASSERT_EQ(Command(z, "add 1 a.v -1 b.v = 10").Reply, 1);
    ASSERT_EQ(Command(z, "add 1 gone.v = 3").Reply, 2);
    zenkor_var a = -1, gone = -1;
    ASSERT_EQ(zenkor_variable(z, "a.v", &a), ZENKOR_OK);
    ASSERT_EQ(zenkor_variable(z, "gone.v", &gone), ZENKOR_OK);
    ASSERT_EQ(Command(z, "del 2").Reply, 0);  // gone.v goes with its only formula
    const std::string listing = Command(z, "listvalues").Output;

    const char* const bad_names[] = {"", "a v", "a-b.v", " a.v", "a.v ", "a.v\n", "1.5", "a.v#"};
    for (const char* name : bad_names) {
        zenkor_var var = 77;
        EXPECT_EQ(zenkor_variable(z, name, &var), ZENKOR_ERROR_ARGUMENT) << "'" << name << "'";
        EXPECT_NE(std::string(zenkor_error(z)), "") << "'" << name << "'";
        EXPECT_NE(zenkor_find_variable(z, name, &var), ZENKOR_OK) << "'" << name << "'";
    }
    zenkor_var var = 77;
    EXPECT_EQ(zenkor_find_variable(z, "nope.v", &var), ZENKOR_ERROR_NO_VARIABLE);
    EXPECT_EQ(zenkor_find_variable(z, "gone.v", &var), ZENKOR_ERROR_NO_VARIABLE);

    const zenkor_var bad_handles[] = {-1, INT32_MIN, INT32_MAX, 1 << 20, gone};
    for (zenkor_var handle : bad_handles) {
        double value = 0, lower = 0, upper = 0;
        int reply = 0;
        EXPECT_EQ(zenkor_value(z, handle, &value), ZENKOR_ERROR_NO_VARIABLE) << handle;
        EXPECT_EQ(zenkor_bounds(z, handle, &lower, &upper), ZENKOR_ERROR_NO_VARIABLE) << handle;
        EXPECT_EQ(zenkor_variable_name(z, handle), nullptr) << handle;
        const zenkor_var vars[2] = {a, handle};
        EXPECT_EQ(zenkor_announce(z, vars, 2, &reply), ZENKOR_ERROR_NO_VARIABLE) << handle;
    }
    EXPECT_EQ(Command(z, "listvalues").Output, listing);

    // A refused announcement leaves the one before it: the drag moves a.v alone.
    int reply = 1;
    ASSERT_EQ(zenkor_announce(z, &a, 1, &reply), ZENKOR_OK);
    EXPECT_EQ(reply, 0);
    const zenkor_var vars[2] = {a, gone};
    EXPECT_EQ(zenkor_announce(z, vars, 2, &reply), ZENKOR_ERROR_NO_VARIABLE);
    const double five = 5;
    ASSERT_EQ(zenkor_drag(z, &five, 1, &reply), ZENKOR_OK);
    EXPECT_EQ(reply, 0);
    std::size_t count = 0;
    const zenkor_change* changes = zenkor_changes(z, &count);
    std::map<std::string, double> changed;
    for (std::size_t k = 0; k < count; k++)
        changed[zenkor_variable_name(z, changes[k].var)] = changes[k].value;
    EXPECT_EQ(changed, (std::map<std::string, double>{{"a.v", 5.0}, {"b.v", -5.0}}));
}

}  // namespace
}  // namespace zenkor

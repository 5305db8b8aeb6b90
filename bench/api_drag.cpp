// Drags through the library in-process, the typed path a program in the hot loop uses, and
// keeps what they changed so that another solver's values can be checked against it.
//
// Usage: api_drag MODEL DRAGS TRANSCRIPT
//   MODEL is a file of command lines whose last line is the "new" line that runs the pre-solve;
//   DRAGS is a file of "val" lines, one per drag.
// The model's lines before the "new" line go through zenkor_command ("read" is their time);
// the "new" line's names are looked up with zenkor_variable and announced with
// zenkor_announce ("presolve"). Each drag is timed from the zenkor_drag call to having every
// changed value copied out of zenkor_changes as a double. The same drags then run as "val"
// lines through zenkor_command on a second solver with the same model ("text": the text
// path in-process), whose solution lines must show the typed path's values.
//
// Prints one line on standard output:
//   api drags <d> median_us <m> mean_us <m> min_us <m> max_us <m> moved_median <l>
//       moved_min <l> refused <r> lines <n> rejected <n> dropped <n> read_ms <t>
//       presolve_ms <t> text_median_us <m> text_agreed <k>
// (all on the one line): moved_* count the changed values per drag, refused the drags whose
// reply was not 0, rejected the model lines replied -1 (or a "new" line replied anything but
// 0), dropped those replied -2, text_agreed the drags whose solution lines matched.
// TRANSCRIPT gets "# presolve" and the pre-solve's changes as "~name value" lines, then
// "# drag K" and that drag's changes for K = 1 .. d, each value rounded to a whole number
// half away from zero (as kiwi_drag.py rounds).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zenkor.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "api_drag: %s\n", why.c_str());
    std::exit(1);
}

std::vector<std::string> ReadLines(const char* path) {
    std::ifstream file(path);
    if (!file) Fail(std::string("cannot read ") + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long Rounded(double value) {
    const double whole = std::floor(std::fabs(value) + 0.5 + 1e-7);
    return static_cast<long long>(value >= 0 ? whole : -whole);
}

struct Model {
    zenkor_solver* Solver = nullptr;
    int Rejected = 0, Dropped = 0;
    double ReadMs = 0;
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

Model Build(const std::vector<std::string>& lines) {
    Model model;
    if (zenkor_open(nullptr, &model.Solver) != ZENKOR_OK) Fail("zenkor_open failed");
    const auto start = Clock::now();
    for (const std::string& line : lines) {
        int reply = 0;
        const zenkor_status status = zenkor_command(model.Solver, line.c_str(), &reply);
        if (status != ZENKOR_OK) Fail(line + ": " + zenkor_error(model.Solver));
        if (reply == -2) model.Dropped++;
        else if (reply < 0) model.Rejected++;
    }
    model.ReadMs = Ms(Clock::now() - start);
    return model;
}

// The changes of the last typed call as transcript lines.
void Record(zenkor_solver* z, const zenkor_change* changes, std::size_t count, std::string& out) {
    char value[32];
    for (std::size_t k = 0; k < count; k++) {
        std::snprintf(value, sizeof value, " %lld\n", Rounded(changes[k].value));
        out += '~';
        out += zenkor_variable_name(z, changes[k].var);
        out += value;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: api_drag MODEL DRAGS TRANSCRIPT\n");
        return 2;
    }
    std::vector<std::string> model_lines = ReadLines(argv[1]);
    if (model_lines.empty() || model_lines.back().rfind("new", 0) != 0)
        Fail("the model's last line must be its \"new\" line");
    const std::string new_line = model_lines.back();
    model_lines.pop_back();
    const std::vector<std::string> drag_lines = ReadLines(argv[2]);
    std::vector<std::vector<double>> drags;
    for (const std::string& line : drag_lines) {
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0] != "val") Fail("not a \"val\" line: " + line);
        std::vector<double> values;
        for (std::size_t k = 1; k < words.size(); k++)
            values.push_back(std::strtod(words[k].c_str(), nullptr));
        drags.push_back(values);
    }

    // ---- the typed path ----
    Model typed = Build(model_lines);
    zenkor_solver* z = typed.Solver;
    std::vector<zenkor_var> announced;
    for (const std::string& name : Words(new_line.substr(3))) {
        zenkor_var var;
        if (zenkor_variable(z, name.c_str(), &var) != ZENKOR_OK) Fail("bad name " + name);
        announced.push_back(var);
    }
    int reply = 0;
    const auto presolve_start = Clock::now();
    if (zenkor_announce(z, announced.data(), announced.size(), &reply) != ZENKOR_OK)
        Fail(std::string("zenkor_announce: ") + zenkor_error(z));
    const double presolve_ms = Ms(Clock::now() - presolve_start);
    if (reply != 0) typed.Rejected++;
    std::string transcript = "# presolve\n";
    std::size_t count = 0;
    const zenkor_change* changes = zenkor_changes(z, &count);
    Record(z, changes, count, transcript);

    std::vector<double> spent, moved;
    std::vector<double> read;  // where each drag's values are copied, as a client would
    std::vector<std::string> typed_sections;
    int refused = 0;
    for (std::size_t d = 0; d < drags.size(); d++) {
        const auto start = Clock::now();
        const zenkor_status status = zenkor_drag(z, drags[d].data(), drags[d].size(), &reply);
        changes = zenkor_changes(z, &count);
        read.resize(count);
        for (std::size_t k = 0; k < count; k++) read[k] = changes[k].value;
        spent.push_back(Us(Clock::now() - start));
        if (status != ZENKOR_OK) Fail(std::string("zenkor_drag: ") + zenkor_error(z));
        moved.push_back(static_cast<double>(count));
        if (reply != 0) refused++;
        std::string section;
        Record(z, changes, count, section);
        typed_sections.push_back(section);
        transcript += "# drag " + std::to_string(d + 1) + "\n" + section;
    }
    zenkor_close(z);

    // ---- the text path, in-process ----
    Model text = Build(model_lines);
    std::vector<double> text_spent;
    int text_agreed = 0;
    if (zenkor_command(text.Solver, new_line.c_str(), &reply) != ZENKOR_OK)
        Fail(std::string("new: ") + zenkor_error(text.Solver));
    for (std::size_t d = 0; d < drags.size(); d++) {
        const auto start = Clock::now();
        const zenkor_status status = zenkor_command(text.Solver, drag_lines[d].c_str(), &reply);
        std::size_t length = 0;
        const char* out = zenkor_output(text.Solver, &length);
        text_spent.push_back(Us(Clock::now() - start));
        if (status != ZENKOR_OK) Fail(drag_lines[d] + ": " + zenkor_error(text.Solver));
        // The solution lines without their "end", against the typed changes.
        std::string lines(out, length);
        std::string solution;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == '~') solution += line + "\n";
        if (solution == typed_sections[d]) text_agreed++;
    }
    zenkor_close(text.Solver);

    std::ofstream file(argv[3]);
    file << transcript;
    if (!file) Fail("cannot write the transcript");

    double total = 0;
    for (double s : spent) total += s;
    const double mean = spent.empty() ? 0 : total / static_cast<double>(spent.size());
    const auto [low, high] = std::minmax_element(spent.begin(), spent.end());
    const double moved_min = moved.empty() ? 0 : *std::min_element(moved.begin(), moved.end());
    std::printf("api drags %zu median_us %.1f mean_us %.1f min_us %.1f max_us %.1f"
                " moved_median %.0f moved_min %.0f refused %d lines %zu rejected %d dropped %d"
                " read_ms %.3f presolve_ms %.3f text_median_us %.1f text_agreed %d\n",
                spent.size(), Median(spent), mean, spent.empty() ? 0 : *low,
                spent.empty() ? 0 : *high, Median(moved), moved_min, refused,
                model_lines.size() + 1, typed.Rejected, typed.Dropped, typed.ReadMs, presolve_ms,
                Median(text_spent), text_agreed);
    return 0;
}

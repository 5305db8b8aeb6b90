// What the tests of the C API share: a solver that closes itself, one line run through
// zenkor_command with everything it gave back, the solution lines of a text, and the heap in
// use by the process.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zenkor.h"

namespace zenkor {

struct CloseSolver {
    void operator()(zenkor_solver* solver) const { zenkor_close(solver); }
};
using SolverPtr = std::unique_ptr<zenkor_solver, CloseSolver>;

// A solver with the given options (NULL: the defaults); fails the test when it cannot open.
inline SolverPtr OpenSolver(const zenkor_options* options = nullptr) {
    zenkor_solver* solver = nullptr;
    const zenkor_status status = zenkor_open(options, &solver);
    EXPECT_EQ(status, ZENKOR_OK) << zenkor_status_name(status);
    EXPECT_NE(solver, nullptr);
    return SolverPtr(solver);
}

// What one call gave back.
struct LineResult {
    int Status;
    int Reply;
    std::string Output, Messages, Error;
};

inline std::string Text(const char* text, std::size_t length) {
    return text == nullptr ? std::string() : std::string(text, length);
}

// Everything a call left for its caller: the output, the messages and the error text.
inline LineResult Collect(zenkor_solver* solver, int status, int reply) {
    LineResult result{status, reply, {}, {}, {}};
    std::size_t length = 0;
    const char* out = zenkor_output(solver, &length);
    result.Output = Text(out, length);
    const char* messages = zenkor_messages(solver, &length);
    result.Messages = Text(messages, length);
    const char* error = zenkor_error(solver);
    result.Error = error == nullptr ? "" : error;
    return result;
}

// Runs one line (without its newline) and collects what it gave back.
inline LineResult Command(zenkor_solver* solver, const std::string& line) {
    int reply = 12345;
    const int status = zenkor_command(solver, line.c_str(), &reply);
    return Collect(solver, status, reply);
}

// The lines of a text, without their newlines; a last line without one counts too.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The solution lines of an output, "~name value", as (name, value text) in their order.
inline std::vector<std::pair<std::string, std::string>> SolutionLines(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& line : SplitLines(output)) {
        if (line.empty() || line[0] != '~') continue;
        const std::size_t blank = line.find(' ');
        lines.emplace_back(line.substr(1, blank - 1),
                           blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    return lines;
}

// A value as a solution line shows it with no decimals: rounded half away from zero.
inline std::string Whole(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", std::round(value));
    return std::string(text) == "-0" ? "0" : text;
}

}  // namespace zenkor

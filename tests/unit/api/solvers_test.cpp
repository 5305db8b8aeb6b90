// Several solvers in one process: solvers fed line by line in turn answer exactly as separate
// runs of the program on the same files, solvers on threads of their own, all at once, answer
// exactly as one alone, and a solver in a call turns away the calls of other threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../shell/child_run.h"
#include "api_session.h"
#include "zenkor.h"

namespace zenkor {
namespace {

namespace fs = std::filesystem;

// The program of the same build: ZENKOR_PROGRAM, else the zenkor next to this test program.
std::string ProgramPath() {
    if (const char* path = std::getenv("ZENKOR_PROGRAM")) return path;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "zenkor").string();
}

fs::path TranscriptsFolder() {
    if (const char* path = std::getenv("ZENKOR_TRANSCRIPTS")) return path;
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "transcripts";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text after the first two lines of the program's standard error: the banner, which a
// solver of the library does not write.
std::string WithoutBanner(const std::string& err) {
    std::size_t at = err.find('\n');
    if (at != std::string::npos) at = err.find('\n', at + 1);
    return at == std::string::npos ? std::string() : err.substr(at + 1);
}

// Machine-dialect sessions with no files of their own, which together cover circles, OR
// formulas, products and maxima, the pre-solve's contradiction and why, deletions, listings,
// lines in error and their messages.
const char* const SESSIONS[] = {
    "examples/triangle",  "kinds/or_product_maximum", "reader/stale_values",
    "why/cycle_of_three", "solve/contradiction",      "reader/range_warnings",
};

TEST(Solvers, FedLineByLineInTurnAnswerAsSeparateRunsOfTheProgram) {
    const std::string program = ProgramPath();
    ASSERT_TRUE(fs::exists(program)) << "no program at " << program << " (set ZENKOR_PROGRAM)";
    struct Interleaved {
        std::string Name;
        std::vector<std::string> Lines;
        SolverPtr Solver;
        std::string Out, Messages;
    };
    std::vector<Interleaved> sessions;
    std::size_t longest = 0;
    for (const char* name : SESSIONS) {
        const std::string input = ReadFile(TranscriptsFolder() / (std::string(name) + ".in"));
        ASSERT_FALSE(input.empty()) << "no input for " << name << " in " << TranscriptsFolder();
        sessions.push_back({name, SplitLines(input), OpenSolver(), {}, {}});
        longest = std::max(longest, sessions.back().Lines.size());
    }
    for (std::size_t k = 0; k < longest; k++) {
        for (Interleaved& s : sessions) {
            if (k >= s.Lines.size()) continue;
            const LineResult r = Command(s.Solver.get(), s.Lines[k]);
            ASSERT_EQ(r.Status, ZENKOR_OK) << s.Name << " line " << k + 1 << ": " << r.Error;
            s.Out += r.Output + "$ " + std::to_string(r.Reply) + "\n";
            s.Messages += r.Messages;
        }
    }
    for (Interleaved& s : sessions) {
        const std::string input = ReadFile(TranscriptsFolder() / (s.Name + ".in"));
        const ChildRun run = RunInChild(input, false, [&] {
            execl(program.c_str(), "zenkor", static_cast<char*>(nullptr));
        });
        ASSERT_EQ(run.Rc, 0) << s.Name << ": " << run.Err;
        EXPECT_EQ(s.Out + "End Of File\nEND\nEnd Of File\nEND\n", run.Out) << s.Name;
        EXPECT_EQ(s.Messages, WithoutBanner(run.Err)) << s.Name;
    }
}

// A model with an OR formula (each drag searches its branches), circles and a product, run by
// text lines and by the typed path; the log holds every reply, output, message and changed
// value (to the last bit), so that any state shared between solvers shows as a difference.
std::string DragSession(int drags) {
    std::string log;
    SolverPtr solver = OpenSolver();
    zenkor_solver* z = solver.get();
    const char* const model[] = {
        "add 1 a.l >= 0",       "add 1 b.r <= 100",      "add 1 a.r -1 a.l = 30",
        "add 1 b.r -1 b.l = 20", "add 1 b.l -1 a.r >= 10", "add 1 c.x -1 a.l = 15",
        "add| 1 c.x -1 b.l = 10", "add p R= 40 q",         "add 1 p.x -1 c.x = 0",
        "add q P= 0 0",          "add w.v h.v = s.v",     "add 1 w.v -1 b.l = 0",
        "add 1 h.v = 2",         "new c.x",
    };
    for (const char* line : model) {
        const LineResult r = Command(z, line);
        log += r.Output + "$ " + std::to_string(r.Reply) + "\n" + r.Messages;
    }
    zenkor_var dragged[2];
    EXPECT_EQ(zenkor_variable(z, "c.x", &dragged[0]), ZENKOR_OK);
    EXPECT_EQ(zenkor_variable(z, "h.v", &dragged[1]), ZENKOR_OK);
    int reply = 0;
    EXPECT_EQ(zenkor_announce(z, dragged, 2, &reply), ZENKOR_OK);
    for (int k = 0; k < drags; k++) {
        if (k % 10 == 5) {  // now and then the text path
            const LineResult r = Command(z, "val " + std::to_string(k % 97) + " 3");
            log += r.Output + "$ " + std::to_string(r.Reply) + "\n" + r.Messages;
            continue;
        }
        const double values[2] = {static_cast<double>((k * 37) % 101), 2.0 + k % 3};
        EXPECT_EQ(zenkor_drag(z, values, 2, &reply), ZENKOR_OK);
        log += "drag " + std::to_string(reply) + ":";
        std::size_t count = 0;
        const zenkor_change* changes = zenkor_changes(z, &count);
        for (std::size_t i = 0; i < count; i++) {
            char value[64];
            std::snprintf(value, sizeof value, " %a", changes[i].value);
            const char* name = zenkor_variable_name(z, changes[i].var);
            log += std::string(" ") + (name ? name : "?") + value;
        }
        log += "\n";
    }
    return log;
}

TEST(Solvers, OnThreadsOfTheirOwnAtOnceAnswerAsOneAlone) {
    constexpr int DRAGS = 400;
    const std::string alone = DragSession(DRAGS);
    ASSERT_NE(alone.find("drag 0: "), std::string::npos) << alone;
    constexpr int THREADS = 4;
    std::vector<std::string> logs(THREADS);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < THREADS) std::this_thread::yield();
            logs[t] = DragSession(DRAGS);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < THREADS; t++) EXPECT_EQ(logs[t], alone) << "thread " << t;
}

// While one thread runs a call on a solver (zenkor_run, waiting for its next line), every
// call of another thread on that solver is turned away, and the solver works on once the
// first call is over.
TEST(Solvers, ASolverInACallTurnsAwayCallsFromOtherThreads) {
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    std::FILE* out = fdopen(output[1], "w");
    zenkor_options options;
    zenkor_options_init(&options);
    options.output = out;
    SolverPtr solver = OpenSolver(&options);
    zenkor_solver* z = solver.get();
    int run_status = 1;
    std::thread runner([&] { run_status = zenkor_run(z, input[0], 0, nullptr); });
    const std::string first = "add 1 a.v -1 b.v = 4\n";
    ASSERT_EQ(write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::string reply;
    for (char c; reply.find('\n') == std::string::npos && read(output[0], &c, 1) == 1;) reply += c;
    ASSERT_EQ(reply, "$ 1\n");  // the runner is inside zenkor_run, reading its next line

    zenkor_var a = 0;
    int code = 0;
    double value = 0, lower = 0, upper = 0;
    struct Case {
        const char* What;
        std::function<int()> Call;
    } cases[] = {
        {"command", [&] { return zenkor_command(z, "add 1 c.v = 1", &code); }},
        {"run", [&] { return zenkor_run(z, input[0], 0, &code); }},
        {"variable", [&] { return zenkor_variable(z, "a.v", &a); }},
        {"find", [&] { return zenkor_find_variable(z, "a.v", &a); }},
        {"announce", [&] { return zenkor_announce(z, &a, 1, &code); }},
        {"drag", [&] { return zenkor_drag(z, &value, 1, &code); }},
        {"value", [&] { return zenkor_value(z, a, &value); }},
        {"bounds", [&] { return zenkor_bounds(z, a, &lower, &upper); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Call(), ZENKOR_ERROR_BUSY) << c.What;

    close(input[1]);
    runner.join();
    EXPECT_EQ(run_status, ZENKOR_OK);
    std::fflush(out);
    EXPECT_EQ(zenkor_find_variable(z, "a.v", &a), ZENKOR_OK);
    EXPECT_EQ(zenkor_command(z, "add 1 c.v = 1", &code), ZENKOR_OK);
    EXPECT_EQ(code, 2);
    solver.reset();
    std::fclose(out);
    close(input[0]);
    close(output[0]);
}

}  // namespace
}  // namespace zenkor

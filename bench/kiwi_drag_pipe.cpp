// Replays a model and a list of drags through the program over a pair of pipes, the way a
// driving program sees it, and keeps what the program answered so that another solver's
// values can be checked against it.
//
// Usage: kiwi_drag_pipe PROGRAM MODEL DRAGS TRANSCRIPT
//   MODEL is a file of command lines whose last line is the "new" line that runs the pre-solve;
//   DRAGS is a file of "val" lines, one per drag.
// The model's lines before the "new" line are written in one go (a second thread writes while
// this one reads the replies, so a long model cannot fill both pipes); "read" is the time from
// the first byte written to the last of their replies. Then the "new" line is sent and timed
// up to its "$" reply ("presolve"), and every drag line from writing it to reading its "$"
// reply, all of its solution lines included.
//
// Prints one line on standard output:
//   pipe drags <d> median_us <m> mean_us <m> min_us <m> max_us <m> moved_median <l>
//        moved_min <l> refused <r> lines <n> rejected <n> dropped <n> read_ms <t> presolve_ms <t>
// (all on the one line): moved_* count the solution lines per drag, refused the drags whose
// reply was not "$ 0", rejected the model lines replied -1 (or, for the "new" line, anything
// but 0), dropped those replied -2 (redundant).
// TRANSCRIPT gets the solution lines: "# presolve", the pre-solve's "~name value" lines (both
// of its blocks, in order), then "# drag K" and that drag's lines for K = 1 .. d.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pipe_session.h"

namespace {

using namespace pipe_session;

Session program_pipes;

void send_text(const std::string& text) { pipe_session::send_text(program_pipes, text); }
bool next_line(std::string& line) { return pipe_session::next_line(program_pipes, line); }

struct Reply {
    std::string code;  // the text after "$ "
    int solution_lines = 0;
};

// Reads up to and including the next "$" reply line; the solution lines go to KEEP, if given.
Reply read_reply(std::string* keep) {
    Reply reply;
    reply.code = pipe_session::read_reply(program_pipes, [&](const std::string& line) {
        reply.solution_lines++;
        if (keep) {
            keep->append(line);
            keep->push_back('\n');
        }
    });
    return reply;
}

std::vector<std::string> read_lines(const char* path) {
    std::ifstream file(path);
    if (!file) {
        errno = 0;
        fail("cannot read an input file");
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kiwi_drag_pipe PROGRAM MODEL DRAGS TRANSCRIPT\n");
        return 2;
    }
    const char* program = argv[1];
    std::vector<std::string> model = read_lines(argv[2]);
    std::vector<std::string> drags = read_lines(argv[3]);
    if (model.empty() || model.back().rfind("new", 0) != 0) {
        errno = 0;
        fail("the model's last line must be its \"new\" line");
    }
    const std::string new_line = model.back();
    model.pop_back();
    std::string model_text;
    for (const std::string& line : model) model_text += line + "\n";

    DriverName() = "kiwi_drag_pipe";
    program_pipes = start(program);

    using Clock = std::chrono::steady_clock;
    int rejected = 0, dropped = 0;
    const auto read_start = Clock::now();
    std::thread writer([&model_text] { send_text(model_text); });
    for (std::size_t i = 0; i < model.size(); i++) {
        Reply reply = read_reply(nullptr);
        if (reply.code == "-2") dropped++;
        else if (!reply.code.empty() && reply.code[0] == '-') rejected++;
    }
    const auto read_end = Clock::now();
    writer.join();

    std::string transcript = "# presolve\n";
    const auto presolve_start = Clock::now();
    send_text(new_line + "\n");
    Reply presolve = read_reply(&transcript);
    const auto presolve_end = Clock::now();
    if (presolve.code != "0") rejected++;

    std::vector<double> spent;
    std::vector<double> moved;
    spent.reserve(drags.size());
    std::string answers;
    answers.reserve(1 << 20);
    std::vector<std::size_t> starts;  // where each drag's lines begin in answers
    int refused = 0;
    for (const std::string& drag : drags) {
        const std::string text = drag + "\n";
        starts.push_back(answers.size());
        const auto start = Clock::now();
        send_text(text);
        Reply reply = read_reply(&answers);
        spent.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        moved.push_back(reply.solution_lines);
        if (reply.code != "0") refused++;
    }
    close(program_pipes.to_child);
    std::string line;
    while (next_line(line)) {
    }
    int status = 0;
    waitpid(program_pipes.pid, &status, 0);

    starts.push_back(answers.size());
    for (std::size_t d = 0; d + 1 < starts.size(); d++) {
        transcript += "# drag " + std::to_string(d + 1) + "\n";
        transcript.append(answers, starts[d], starts[d + 1] - starts[d]);
    }
    std::ofstream out(argv[4]);
    out << transcript;
    if (!out) {
        errno = 0;
        fail("cannot write the transcript");
    }

    double total = 0;
    for (double s : spent) total += s;
    const double mean = spent.empty() ? 0 : total / static_cast<double>(spent.size());
    const auto [low, high] = std::minmax_element(spent.begin(), spent.end());
    const double moved_min = moved.empty() ? 0 : *std::min_element(moved.begin(), moved.end());
    std::printf("pipe drags %zu median_us %.1f mean_us %.1f min_us %.1f max_us %.1f moved_median %.0f moved_min %.0f"
                " refused %d lines %zu rejected %d dropped %d read_ms %.3f presolve_ms %.3f\n",
                spent.size(), median_of(spent), mean, spent.empty() ? 0 : *low, spent.empty() ? 0 : *high,
                median_of(moved), moved_min, refused, model.size() + 1, rejected, dropped,
                std::chrono::duration<double, std::milli>(read_end - read_start).count(),
                std::chrono::duration<double, std::milli>(presolve_end - presolve_start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kiwi_drag_pipe: the program ended with status %d\n", status);
        return 1;
    }
    return 0;
}

// Times drags the way a driving program sees them: starts the program on a pair of pipes,
// sends a model line by line (each up to its "$" reply), then sends drag lines "val X Y" and
// measures from writing each one to reading its "$" reply, all the solution lines included.
//
// Usage: pipe_drag PROGRAM MODEL DRAGS X0 Y0 DX DY
//   MODEL is a file of command lines, sent first; drag d (from 1) sends "val X0+d*DX Y0+d*DY".
// Prints one line:
//   pipe drags <d> mean_us <m> median_us <m> min_us <m> max_us <m> lines <l> moved <0|1>
//        refused <r> setup_s <s>        (all on the one line)
// lines is the solution lines of the last drag, moved tells whether any drag moved p1 (a
// "~p1.x" or "~p1.y" line), refused counts drags whose reply was not "$ 0".
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pipe_session.h"

namespace {

using namespace pipe_session;

Session program_pipes;

void send(const std::string& line) { send_text(program_pipes, line + "\n"); }
bool next_line(std::string& line) { return pipe_session::next_line(program_pipes, line); }

struct Reply {
    std::string code;  // the text after "$ "
    int solution_lines = 0;
    bool moved_p1 = false;
};

// Reads up to and including the next "$" reply line.
Reply read_reply() {
    Reply reply;
    reply.code = pipe_session::read_reply(program_pipes, [&reply](const std::string& line) {
        reply.solution_lines++;
        if (line.rfind("~p1.x ", 0) == 0 || line.rfind("~p1.y ", 0) == 0) reply.moved_p1 = true;
    });
    return reply;
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: pipe_drag PROGRAM MODEL DRAGS X0 Y0 DX DY\n");
        return 2;
    }
    const char* program = argv[1];
    std::ifstream model(argv[2]);
    if (!model) {
        errno = 0;
        fail("cannot read the model file");
    }
    const int drags = std::atoi(argv[3]);
    const double x0 = std::atof(argv[4]), y0 = std::atof(argv[5]);
    const double dx = std::atof(argv[6]), dy = std::atof(argv[7]);

    DriverName() = "pipe_drag";
    program_pipes = start(program);

    using Clock = std::chrono::steady_clock;
    const auto setup_start = Clock::now();
    std::string line;
    while (std::getline(model, line)) {
        send(line);
        read_reply();
    }
    const double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();

    std::vector<double> spent;
    int refused = 0, last_lines = 0;
    bool moved = false;
    for (int d = 1; d <= drags; d++) {
        const std::string drag = "val " + number(x0 + d * dx) + " " + number(y0 + d * dy);
        const auto start = Clock::now();
        send(drag);
        Reply reply = read_reply();
        spent.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (reply.code != "0") refused++;
        if (reply.moved_p1) moved = true;
        last_lines = reply.solution_lines;
    }
    close(program_pipes.to_child);
    while (next_line(line)) {
    }
    int status = 0;
    waitpid(program_pipes.pid, &status, 0);

    std::vector<double> sorted = spent;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double s : spent) total += s;
    const double mean = spent.empty() ? 0 : total / static_cast<double>(spent.size());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    std::printf("pipe drags %d mean_us %.1f median_us %.1f min_us %.1f max_us %.1f lines %d moved %d refused %d setup_s %.3f\n",
                drags, mean, median, sorted.empty() ? 0 : sorted.front(), sorted.empty() ? 0 : sorted.back(),
                last_lines, moved ? 1 : 0, refused, setup_s);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pipe_drag: the program ended with status %d\n", status);
        return 1;
    }
    return 0;
}

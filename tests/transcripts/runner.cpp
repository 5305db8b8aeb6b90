// The transcript test runner: runs the program on one recorded case and compares what it
// writes with what the case expects, byte for byte.
//
//   transcript_runner <program> <case> <scratch>
//
// <case> is the case's path without extension; its files are
//   <case>.in     the command file, given to the program as standard input (required)
//   <case>.out    the expected standard output (missing: empty)
//   <case>.err    the expected standard error (missing: empty)
//   <case>.rc     the expected exit code, a decimal number (missing: 0); a process ended by
//                 signal N counts as 128 + N
//   <case>.args   optional command-line arguments, separated by blanks (no quoting)
//   <case>.env    optional environment settings, one NAME=VALUE per line
//   <case>.files/ optional folder whose contents are copied into the working directory
//
// The program runs in <scratch>/work, created afresh, with argument 0 "zenkor" (so the usage
// text does not depend on the build path) and without the solver's environment variables
// ZENKORNICE and ZENKORNOCONVERGENCE unless <case>.env sets them.
//
// Cases whose name begins with "tty_" run on a pseudo-terminal: standard input, output and
// error are the terminal, so the program speaks its interactive dialect. The terminal does not
// echo and does not translate newlines; the input is typed in one go and ended with the
// end-of-file character. Standard output and standard error arrive merged in the order the
// program wrote them, and that merged text is compared with <case>.out (<case>.err must not
// exist for such a case).
//
// On a mismatch the runner prints a unified diff (diff -u expected actual) and one command
// line that reproduces the run; its exit code is 0 when the case passes and 1 otherwise.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int TIMEOUT_SECONDS = 60;

struct Case {
    std::string Base;      // path without extension
    std::string Name;      // file name of the case
    std::string Input;
    std::string ExpectedOut, ExpectedErr;
    int ExpectedRc = 0;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    bool Tty = false;
};

struct Outcome {
    std::string Out, Err;
    int Rc = -1;
    bool TimedOut = false;
};

bool ReadFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "transcript_runner: %s\n", message.c_str());
    std::exit(2);
}

Case LoadCase(const std::string& base) {
    Case c;
    c.Base = base;
    c.Name = fs::path(base).filename().string();
    c.Tty = c.Name.rfind("tty_", 0) == 0;
    if (!ReadFile(base + ".in", c.Input)) Fail("cannot read " + base + ".in");
    ReadFile(base + ".out", c.ExpectedOut);
    if (ReadFile(base + ".err", c.ExpectedErr) && c.Tty)
        Fail(base + ".err: a terminal case has one merged output, expected in .out");
    std::string text;
    if (ReadFile(base + ".rc", text)) c.ExpectedRc = std::atoi(text.c_str());
    if (ReadFile(base + ".args", text)) {
        std::istringstream words(text);
        for (std::string word; words >> word;) c.Args.push_back(word);
    }
    if (ReadFile(base + ".env", text)) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find('=') != std::string::npos) c.Env.push_back(line);
    }
    return c;
}

// In the child: the working directory, the environment and the program.
[[noreturn]] void ExecProgram(const Case& c, const std::string& program, const std::string& work) {
    if (chdir(work.c_str()) != 0) _exit(126);
    unsetenv("ZENKORNICE");
    unsetenv("ZENKORNOCONVERGENCE");
    for (const std::string& setting : c.Env) {
        std::size_t eq = setting.find('=');
        setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    static char zero[] = "zenkor";
    argv.push_back(zero);
    for (const std::string& arg : c.Args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

double Now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Waits for the child, killing it after the time limit.
int WaitFor(pid_t child, bool& timed_out, double deadline) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return DecodeStatus(status);
        if (done < 0 && errno != EINTR) return -1;
        if (Now() > deadline) {
            timed_out = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return DecodeStatus(status);
        }
        usleep(2000);
    }
}

Outcome RunPiped(const Case& c, const std::string& program, const std::string& scratch) {
    Outcome result;
    std::string out_path = scratch + "/actual.out", err_path = scratch + "/actual.err";
    pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        int in = open((c.Base + ".in").c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(in), close(out), close(err);
        ExecProgram(c, program, scratch + "/work");
    }
    result.Rc = WaitFor(child, result.TimedOut, Now() + TIMEOUT_SECONDS);
    ReadFile(out_path, result.Out);
    ReadFile(err_path, result.Err);
    return result;
}

Outcome RunOnTerminal(const Case& c, const std::string& program, const std::string& scratch) {
    Outcome result;
    struct termios mode;
    std::memset(&mode, 0, sizeof mode);
    mode.c_iflag = 0;               // bytes pass unchanged
    mode.c_oflag = 0;               // no newline translation on output
    mode.c_cflag = CS8 | CREAD | CLOCAL;
    mode.c_lflag = ICANON;          // lines, but no echo and no signal characters
    for (cc_t& special : mode.c_cc) special = _POSIX_VDISABLE;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    struct winsize size = {24, 80, 0, 0};
    int master = -1;
    pid_t child = forkpty(&master, nullptr, &mode, &size);
    if (child < 0) Fail("forkpty failed");
    if (child == 0) ExecProgram(c, program, scratch + "/work");

    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The end-of-file character ends a partly typed line first, so it goes twice after one.
    std::string typed = c.Input;
    typed += '\x04';
    if (!c.Input.empty() && c.Input.back() != '\n') typed += '\x04';
    std::size_t written = 0;
    bool can_write = true;
    double deadline = Now() + TIMEOUT_SECONDS;
    for (;;) {
        struct pollfd watch = {master, POLLIN, 0};
        if (can_write && written < typed.size()) watch.events |= POLLOUT;
        int ready = poll(&watch, 1, 50);
        if (ready < 0 && errno != EINTR) break;
        if (Now() > deadline) {
            result.TimedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        if (watch.revents & POLLOUT) {
            ssize_t n = write(master, typed.data() + written, typed.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) can_write = false;
        }
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0) result.Out.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;  // EIO: child gone
        }
    }
    close(master);
    bool waited_out = false;
    result.Rc = WaitFor(child, waited_out, Now() + TIMEOUT_SECONDS);
    result.TimedOut = result.TimedOut || waited_out;
    return result;
}

bool Compare(const std::string& what, const std::string& expected, const std::string& actual,
             const std::string& scratch) {
    if (expected == actual) return true;
    std::string expected_path = scratch + "/expected." + what;
    std::string actual_path = scratch + "/actual." + what;
    WriteFile(expected_path, expected);
    WriteFile(actual_path, actual);
    std::printf("--- %s differs:\n", what.c_str());
    std::fflush(stdout);
    std::string command = "diff -u " + Quote(expected_path) + " " + Quote(actual_path);
    if (std::system(command.c_str()) == -1) std::printf("(diff could not be run)\n");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) Fail("usage: transcript_runner <program> <case> <scratch>");
    std::string program = fs::absolute(argv[1]).string();
    Case c = LoadCase(fs::absolute(argv[2]).string());
    std::string scratch = fs::absolute(argv[3]).string();

    std::error_code error;
    fs::remove_all(scratch, error);
    fs::create_directories(scratch + "/work");
    if (fs::is_directory(c.Base + ".files"))
        fs::copy(c.Base + ".files", scratch + "/work", fs::copy_options::recursive);

    Outcome outcome = c.Tty ? RunOnTerminal(c, program, scratch) : RunPiped(c, program, scratch);

    bool passed = true;
    if (outcome.TimedOut) {
        std::printf("--- the program did not end within %d seconds and was killed\n",
                    TIMEOUT_SECONDS);
        passed = false;
    }
    const char* out_name = c.Tty ? "terminal" : "out";
    passed = Compare(out_name, c.ExpectedOut, outcome.Out, scratch) && passed;
    if (!c.Tty) passed = Compare("err", c.ExpectedErr, outcome.Err, scratch) && passed;
    if (outcome.Rc != c.ExpectedRc) {
        std::printf("--- exit code %d, expected %d\n", outcome.Rc, c.ExpectedRc);
        passed = false;
    }
    if (!passed) {
        std::string args;
        for (const std::string& arg : c.Args) args += " " + Quote(arg);
        if (c.Tty)
            std::printf("reproduce: %s %s %s %s\n", Quote(fs::absolute(argv[0]).string()).c_str(),
                        Quote(program).c_str(), Quote(c.Base).c_str(), Quote(scratch).c_str());
        else
            std::printf("reproduce: (cd %s && exec -a zenkor %s%s < %s)\n",
                        Quote(scratch + "/work").c_str(), Quote(program).c_str(), args.c_str(),
                        Quote(c.Base + ".in").c_str());
    }
    return passed ? 0 : 1;
}

// The plumbing the drag drivers share: the program started on a pair of pipes, text written
// to its standard input, and its standard output read back line by line. Header only: each
// driver is one source file that the benchmark scripts compile with this folder included.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace pipe_session {

inline const char*& DriverName() {
    static const char* name = "driver";
    return name;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s: %s%s%s\n", DriverName(), what, errno ? ": " : "",
                 errno ? std::strerror(errno) : "");
    std::exit(1);
}

struct Session {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
    std::string pending;  // bytes read past the last line handed out
    std::size_t pending_at = 0;
};

// Starts the program with its standard input and output on pipes; SIGPIPE is ignored, so that
// a program that ends early shows as a failed write.
inline Session start(const char* program) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) fail("pipe");
    std::signal(SIGPIPE, SIG_IGN);
    pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        dup2(down[0], STDIN_FILENO);
        dup2(up[1], STDOUT_FILENO);
        close(down[0]);
        close(down[1]);
        close(up[0]);
        close(up[1]);
        execl(program, program, static_cast<char*>(nullptr));
        std::perror("exec");
        _exit(127);
    }
    close(down[0]);
    close(up[1]);
    Session session;
    session.pid = child;
    session.to_child = down[1];
    session.from_child = up[0];
    return session;
}

inline void send_text(const Session& session, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t wrote = write(session.to_child, at, left);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail("write to the program");
        }
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

// The next output line, without its newline; false at the end of the program's output.
inline bool next_line(Session& session, std::string& line) {
    for (;;) {
        std::size_t end = session.pending.find('\n', session.pending_at);
        if (end != std::string::npos) {
            line.assign(session.pending, session.pending_at, end - session.pending_at);
            session.pending_at = end + 1;
            return true;
        }
        session.pending.erase(0, session.pending_at);
        session.pending_at = 0;
        char buffer[1 << 16];
        ssize_t got = read(session.from_child, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("read from the program");
        }
        if (got == 0) return false;
        session.pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reads up to and including the next "$" reply line and returns the text after "$ "; every
// solution line ("~name value") before it goes to on_solution. A program that ends first fails.
template <class OnSolution>
std::string read_reply(Session& session, OnSolution on_solution) {
    std::string line;
    while (next_line(session, line)) {
        if (line.rfind("$ ", 0) == 0) return line.substr(2);
        if (!line.empty() && line[0] == '~') on_solution(line);
    }
    errno = 0;
    fail("the program ended before replying");
}

}  // namespace pipe_session

// Line editing, on a pseudo-terminal that echoes as a person's terminal does: the program runs
// in a child on the terminal's far side, and each piece of input is typed once the prompt for
// it has appeared. A line typed is answered as without line editing, the history outlives the
// session in $HOME/.zenkor_history, Ctrl-L clears the screen, and without a home folder (or
// with one that cannot be written) the history stays in memory.
#include "shell/lineedit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/solve.h"
#include "shell/main.h"

namespace zenkor {
namespace {

namespace fs = std::filesystem;

constexpr const char* PROMPT = "Zenkor> ";
const std::string TRACE_X = "-   1 ^0: 1*x.v(0[-oo|+oo]) = 3 NEval: 0\n";
const std::string END_LINES = "End Of File\nEND\nEnd Of File\nEND\n";

struct Session {
    std::string Out;  // the terminal's output, line ends as "\n"
    int Rc = -1;
};

double Now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Runs the program on a new terminal in `folder` with HOME (unset when null); the k-th piece of
// `keys` is typed when the k-th prompt has appeared.
Session RunOnTerminal(const std::vector<std::string>& keys, const char* home, const fs::path& folder) {
    Session session;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return session;
    }
    const std::string slave_name = ptsname(master);
    struct winsize size = {24, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
        if (slave < 0) _exit(126);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(slave);
        close(master);
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (home != nullptr)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        setenv("TERM", "xterm", 1);
        unsetenv("EDITRC");
        InstallSolver();
        static char name[] = "zenkor";
        char* argv[] = {name, nullptr};
        Main(1, argv);
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::size_t typed = 0;
    const double deadline = Now() + 30;
    for (;;) {
        if (Now() > deadline) {
            ADD_FAILURE() << "the session did not end; its output:\n" << session.Out;
            kill(child, SIGKILL);
            break;
        }
        if (typed < keys.size() && Count(session.Out, PROMPT) > typed) {
            const std::string& piece = keys[typed++];
            if (write(master, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                ADD_FAILURE() << "could not type " << piece;
        }
        struct pollfd watch = {master, POLLIN, 0};
        if (poll(&watch, 1, 20) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO: the program has ended and closed its side
        for (ssize_t i = 0; i < n; i++)
            if (chunk[i] != '\r') session.Out += chunk[i];
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    session.Rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return session;
}

class LineEditing : public testing::Test {
protected:
    void SetUp() override {
        if (!LineEditingBuilt()) GTEST_SKIP() << "built without libedit";
        char pattern[] = "/tmp/zenkor_lineedit_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Folder = pattern;
    }
    void TearDown() override {
        std::error_code error;
        if (!Folder.empty()) fs::remove_all(Folder, error);
    }
    fs::path Folder;
};

// The line is echoed by the editor and answered as always; the next session finds it with the
// up arrow, and Enter carries it out again. Only the owner may read the history.
TEST_F(LineEditing, ALineIsAnsweredAsBeforeAndTheHistoryOutlivesTheSession) {
    const std::string home = Folder.string();
    Session first = RunOnTerminal({"add 1 x.v = 3\n", "\x04"}, home.c_str(), Folder);
    EXPECT_EQ(first.Rc, 0);
    const std::size_t prompt = first.Out.find(PROMPT);
    ASSERT_NE(prompt, std::string::npos) << first.Out;
    EXPECT_EQ(first.Out.substr(prompt),
              std::string(PROMPT) + "add 1 x.v = 3\n" + TRACE_X + PROMPT + END_LINES);
    struct stat info;
    ASSERT_EQ(stat((Folder / HISTORY_FILE_NAME).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Session second = RunOnTerminal({"\x1b[A\n", "\x04"}, home.c_str(), Folder);
    EXPECT_EQ(second.Rc, 0);
    EXPECT_EQ(Count(second.Out, TRACE_X), 1u) << second.Out;
    EXPECT_NE(second.Out.find("add 1 x.v = 3\n" + TRACE_X), std::string::npos) << second.Out;
}

// Ctrl-L clears the screen (xterm: cursor home, erase the display) and shows the prompt again.
TEST_F(LineEditing, CtrlLClearsTheScreen) {
    const std::string home = Folder.string();
    Session session = RunOnTerminal({"\x0c", "\x04"}, home.c_str(), Folder);
    EXPECT_EQ(session.Rc, 0);
    EXPECT_NE(session.Out.find(std::string("\x1b[H\x1b[2J") + PROMPT + END_LINES), std::string::npos)
        << session.Out;
}

// Without HOME there is no history file, and nothing is written in the working folder.
TEST_F(LineEditing, WithoutAHomeFolderNoFileIsWritten) {
    Session session = RunOnTerminal({"# a comment\n", "\x04"}, nullptr, Folder);
    EXPECT_EQ(session.Rc, 0);
    EXPECT_EQ(session.Out.find("Warning"), std::string::npos) << session.Out;
    EXPECT_TRUE(fs::is_empty(Folder));
}

// A history file that cannot be written is said once, however many lines follow.
TEST_F(LineEditing, AHistoryFileThatCannotBeWrittenIsWarnedOfOnce) {
    const std::string home = (Folder / "missing").string();
    Session session = RunOnTerminal({"# one\n", "# two\n", "\x04"}, home.c_str(), Folder);
    EXPECT_EQ(session.Rc, 0);
    const std::string warning = "Warning: the history cannot be written to " + home + "/" +
                                HISTORY_FILE_NAME + ": No such file or directory\n";
    EXPECT_EQ(Count(session.Out, warning), 1u) << session.Out;
    EXPECT_NE(session.Out.find(std::string(PROMPT) + "# two\n" + PROMPT + END_LINES),
              std::string::npos)
        << session.Out;
}

}  // namespace
}  // namespace zenkor

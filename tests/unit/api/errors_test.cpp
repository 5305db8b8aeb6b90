// What the C API refuses and how a session ends: null arguments, a line holding a newline, the
// lines that end the session (exit, quit, a nested import), each of which leaves the solver as
// a new one; and what the library must never do to its host: write to the process's standard
// streams when the options name none, or install signal handlers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api_session.h"
#include "zenkor.h"

namespace zenkor {
namespace {

namespace fs = std::filesystem;

// What fresh solvers answer to these lines: a solver that is back at its start answers the
// same. The first line finds no announced variable, the listings find an empty model, the
// formula gets number 1, and the settings (decimals, epsilon) are the defaults again.
const char* const PROBE[] = {
    "val 7", "listvalues", "listformulas", "add 1 a.v -1 b.v = 5.25", "new a.v", "val 3.5",
    "list",
};

std::string ProbeAnswers(zenkor_solver* z) {
    std::string answers;
    for (const char* line : PROBE) {
        const LineResult r = Command(z, line);
        answers += std::string(line) + " -> " + zenkor_status_name(r.Status) + " $ " +
                   std::to_string(r.Reply) + "\n" + r.Output + r.Messages;
    }
    return answers;
}

// Lines that leave a mark on every part of a solver: formulas, variables, settings, the
// announced variables, hidden variables, a failed pre-solve's state.
const char* const MODEL[] = {
    "set decimals 2", "set epsilon 0.5", "add 1 x.v >= 2", "add 1 x.v -1 y.v = 1",
    "add| 1 y.v = 4", "hide y.v", "new x.v", "val 3", "add 1 z.v <= -1", "add 1 z.v >= 1",
    "new z.v",
};

void BuildModel(zenkor_solver* z) {
    for (const char* line : MODEL) ASSERT_EQ(Command(z, line).Status, ZENKOR_OK) << line;
}

// A scratch folder with a command file that imports another: a nested import, the one
// line of input that ends the program today with a message.
struct Scratch {
    fs::path Folder;
    Scratch() {
        char name[] = "/tmp/zenkor_api_XXXXXX";
        Folder = mkdtemp(name);
        std::FILE* outer = std::fopen((Folder / "outer.zk").c_str(), "w");
        std::fputs("add 1 o.v = 1\nimport inner.zk\n# never\n", outer);
        std::fclose(outer);
    }
    ~Scratch() { fs::remove_all(Folder); }
    std::string NestedImport() const { return "import " + (Folder / "outer.zk").string(); }
};

TEST(Errors, NullArgumentsAreRefusedAndChangeNothing) {
    SolverPtr solver = OpenSolver();
    zenkor_solver* z = solver.get();
    zenkor_var a = -1;
    ASSERT_EQ(zenkor_variable(z, "a.v", &a), ZENKOR_OK);
    int reply = 0;
    double value = 0, lower = 0, upper = 0;
    struct Case {
        const char* What;
        bool OnSolver;  // the solver is given: zenkor_error must say why the call failed
        std::function<int()> Call;
    } cases[] = {
        {"open without a place for the handle", false,
         [&] { return zenkor_open(nullptr, nullptr); }},
        {"command on no solver", false,
         [&] { return zenkor_command(nullptr, "add 1 b.v = 1", &reply); }},
        {"command without a line", true, [&] { return zenkor_command(z, nullptr, &reply); }},
        {"variable on no solver", false, [&] { return zenkor_variable(nullptr, "b.v", &a); }},
        {"variable without a name", true, [&] { return zenkor_variable(z, nullptr, &a); }},
        {"variable without a place", true, [&] { return zenkor_variable(z, "b.v", nullptr); }},
        {"find on no solver", false, [&] { return zenkor_find_variable(nullptr, "a.v", &a); }},
        {"find without a name", true, [&] { return zenkor_find_variable(z, nullptr, &a); }},
        {"find without a place", true, [&] { return zenkor_find_variable(z, "a.v", nullptr); }},
        {"announce on no solver", false, [&] { return zenkor_announce(nullptr, &a, 1, &reply); }},
        {"announce without variables", true,
         [&] { return zenkor_announce(z, nullptr, 1, &reply); }},
        {"drag on no solver", false, [&] { return zenkor_drag(nullptr, &value, 1, &reply); }},
        {"drag without values", true, [&] { return zenkor_drag(z, nullptr, 1, &reply); }},
        {"value on no solver", false, [&] { return zenkor_value(nullptr, a, &value); }},
        {"value without a place", true, [&] { return zenkor_value(z, a, nullptr); }},
        {"bounds on no solver", false, [&] { return zenkor_bounds(nullptr, a, &lower, &upper); }},
        {"bounds without a lower", true, [&] { return zenkor_bounds(z, a, nullptr, &upper); }},
        {"bounds without an upper", true, [&] { return zenkor_bounds(z, a, &lower, nullptr); }},
        {"run on no solver", false, [&] { return zenkor_run(nullptr, 0, 0, nullptr); }},
        {"run on no descriptor", true, [&] { return zenkor_run(z, -1, 0, nullptr); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(zenkor_command(z, "# a call that succeeds", &reply), ZENKOR_OK);
        EXPECT_EQ(c.Call(), ZENKOR_ERROR_ARGUMENT) << c.What;
        if (c.OnSolver) {
            EXPECT_STRNE(zenkor_error(z), "") << c.What;
        }
    }
    // A call that succeeds after one that failed has no error.
    EXPECT_EQ(zenkor_value(z, a, nullptr), ZENKOR_ERROR_ARGUMENT);
    EXPECT_EQ(zenkor_value(z, a, &value), ZENKOR_OK);
    EXPECT_STREQ(zenkor_error(z), "") << "after zenkor_value";
    EXPECT_EQ(zenkor_find_variable(z, "a.v", nullptr), ZENKOR_ERROR_ARGUMENT);
    EXPECT_EQ(zenkor_find_variable(z, "a.v", &a), ZENKOR_OK);
    EXPECT_STREQ(zenkor_error(z), "") << "after zenkor_find_variable";
    // The calls that take no status accept no solver too.
    std::size_t count = 99, length = 99;
    EXPECT_EQ(zenkor_changes(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    const char* out = zenkor_output(nullptr, &length);
    EXPECT_TRUE(out == nullptr || *out == '\0');
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(zenkor_variable_name(nullptr, a), nullptr);
    zenkor_interrupt(nullptr);
    zenkor_close(nullptr);
    // Nothing was made: b.v does not exist, and the first formula gets number 1.
    EXPECT_EQ(zenkor_find_variable(z, "b.v", &a), ZENKOR_ERROR_NO_VARIABLE);
    const LineResult r = Command(z, "add 1 a.v = 1");
    EXPECT_EQ(r.Status, ZENKOR_OK);
    EXPECT_EQ(r.Reply, 1);
    EXPECT_STREQ(zenkor_error(z), "");
}

TEST(Errors, ALineHoldingANewlineIsRefusedWholeAndAFinalNewlineIsTaken) {
    SolverPtr solver = OpenSolver();
    zenkor_solver* z = solver.get();
    const LineResult first = Command(z, "add 1 a.v = 1\n");
    EXPECT_EQ(first.Status, ZENKOR_OK);
    EXPECT_EQ(first.Reply, 1);
    const char* const refused[] = {
        "add 1 b.v = 2\nadd 1 c.v = 3", "add 1 b.v = 2\n\n", "\nadd 1 b.v = 2", "\n\n",
        "exit\n# never",
    };
    for (const char* line : refused) {
        const LineResult r = Command(z, line);
        EXPECT_EQ(r.Status, ZENKOR_ERROR_ARGUMENT) << line;
        EXPECT_NE(r.Error, "") << line;
        EXPECT_EQ(r.Output, "") << line;
    }
    // None of them stored a formula or a variable.
    zenkor_var var;
    EXPECT_EQ(zenkor_find_variable(z, "b.v", &var), ZENKOR_ERROR_NO_VARIABLE);
    EXPECT_EQ(Command(z, "add 1 d.v = 4").Reply, 2);
}

TEST(Errors, LinesThatEndTheSessionLeaveTheSolverAsANewOne) {
    const std::string fresh = ProbeAnswers(OpenSolver().get());
    Scratch scratch;
    struct Case {
        std::string Line;
        const char* Says;  // what the error tells, besides that the session ended
    } cases[] = {
        {"exit", ""},
        {"quit", ""},
        {"quit now, please", ""},
        {"exit\n", ""},
        {scratch.NestedImport(), "nested import"},
    };
    for (const Case& c : cases) {
        SolverPtr solver = OpenSolver();
        zenkor_solver* z = solver.get();
        BuildModel(z);
        const LineResult r = Command(z, c.Line);
        EXPECT_LT(r.Status, 0) << c.Line;
        EXPECT_NE(r.Error, "") << c.Line;
        EXPECT_NE((r.Error + r.Messages).find(c.Says), std::string::npos)
            << c.Line << ": " << r.Error << " / " << r.Messages;
        zenkor_var var;
        EXPECT_EQ(zenkor_find_variable(z, "x.v", &var), ZENKOR_ERROR_NO_VARIABLE) << c.Line;
        EXPECT_EQ(ProbeAnswers(z), fresh) << c.Line;
    }
    // The words alone end it with ZENKOR_ERROR_ENDED.
    SolverPtr solver = OpenSolver();
    EXPECT_EQ(Command(solver.get(), "exit").Status, ZENKOR_ERROR_ENDED);
}

// Points fd 1 and 2 at one memory file for the length of a scope; Text() gives what reached
// them.
struct StandardStreamsCapture {
    int File, Out, Err;
    StandardStreamsCapture() {
        std::fflush(stdout);
        std::fflush(stderr);
        File = memfd_create("streams", 0);
        Out = dup(STDOUT_FILENO);
        Err = dup(STDERR_FILENO);
        dup2(File, STDOUT_FILENO);
        dup2(File, STDERR_FILENO);
    }
    std::string Text() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(Out, STDOUT_FILENO);
        dup2(Err, STDERR_FILENO);
        close(Out);
        close(Err);
        std::string text;
        char chunk[4096];
        lseek(File, 0, SEEK_SET);
        for (ssize_t n; (n = read(File, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
        close(File);
        return text;
    }
};

// Every kind of line the command language has: formulas of each kind, a line in error, range
// warnings, listings, help, the analysis, why, a failed import, settings, a contradiction.
const char* const EVERY_KIND[] = {
    "add 1 a.v >= 0", "add 1 b.v -1 a.v = 10", "add| 1 b.v = 3", "add p R= 5 q",
    "add x.v y.v = z.v", "add m.v =Max a.v b.v", "add w.v = 3", "add 1 a.v >= 20000000",
    "set trace 1", "new a.v", "val 4", "val 30000000", "set trace 0", "listvalues", "list",
    "listformulas", "status", "ana", "help", "help add", "help nonsense", "why",
    "import /nonexistent/file.zk", "hide a.v", "rmode radius", "del 2", "purge",
    "set decimals 2", "new a.v", "val 1.5", "add 1 c.v <= -1", "add 1 c.v >= 1", "new c.v", "why",
    "set printtimes 1", "new p.x", "val 9", "set 3",
};

int Signals[] = {SIGINT, SIGHUP, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGPIPE, SIGALRM, SIGCHLD};

TEST(Errors, NoCallWritesToTheStandardStreamsOrTakesASignal) {
    Scratch scratch;
    std::vector<struct sigaction> before(std::size(Signals));
    for (std::size_t k = 0; k < std::size(Signals); k++) sigaction(Signals[k], nullptr, &before[k]);
    std::size_t kept = 0;
    int ran_sessions = 0;
    StandardStreamsCapture capture;
    {
        zenkor_options options;
        zenkor_options_init(&options);
        options.trace = 1;
        options.times = 1;
        SolverPtr solver = OpenSolver(&options);
        zenkor_solver* z = solver.get();
        for (const char* line : EVERY_KIND) {
            const LineResult r = Command(z, line);
            kept += r.Output.size() + r.Messages.size();
        }
        zenkor_var vars[2] = {-1, 12345};
        int reply;
        double values[3] = {1, 2, 3}, value, lower, upper;
        zenkor_variable(z, "bad name", &vars[0]);
        zenkor_variable(z, "p.x", &vars[0]);
        zenkor_announce(z, vars, 2, &reply);
        zenkor_announce(z, vars, 1, &reply);
        zenkor_drag(z, values, 3, &reply);
        zenkor_drag(z, values, 1, &reply);
        zenkor_value(z, vars[1], &value);
        zenkor_bounds(z, vars[1], &lower, &upper);
        zenkor_command(z, scratch.NestedImport().c_str(), &reply);
        // Whole sessions in both dialects: the readable one has prompts and confirmations.
        for (const int interactive : {1, 0}) {
            const std::string session = "add 1 a.v >= 2\nnew a.v\nval 1\nadd w.v = 3\nhelp\n";
            const int fd = memfd_create("session", 0);
            const ssize_t size = static_cast<ssize_t>(session.size());
            if (write(fd, session.data(), session.size()) == size && lseek(fd, 0, SEEK_SET) == 0)
                ran_sessions += zenkor_run(z, fd, interactive, nullptr) == ZENKOR_OK;
            kept += std::strlen(zenkor_output(z, nullptr));
            kept += std::strlen(zenkor_messages(z, nullptr));
            close(fd);
        }
        BuildModel(z);
        zenkor_command(z, "exit", &reply);
        zenkor_command(z, "a\nb", &reply);
        zenkor_command(nullptr, "exit", &reply);
    }
    const std::string written = capture.Text();
    EXPECT_EQ(written, "");
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(ran_sessions, 2);
    for (std::size_t k = 0; k < std::size(Signals); k++) {
        struct sigaction now;
        sigaction(Signals[k], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[k].sa_handler) << strsignal(Signals[k]);
    }
}

std::string FileText(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

TEST(Errors, StreamsOfTheOptionsGetWhatTheLinesWriteAndTheirMessages) {
    std::string output, messages;
    {
        SolverPtr kept = OpenSolver();
        for (const char* line : EVERY_KIND) {
            const LineResult r = Command(kept.get(), line);
            output += r.Output;
            messages += r.Messages;
        }
    }
    ASSERT_NE(output, "");
    ASSERT_NE(messages, "");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    zenkor_options options;
    zenkor_options_init(&options);
    options.output = out;
    options.messages = err;
    {
        SolverPtr solver = OpenSolver(&options);
        for (const char* line : EVERY_KIND) {
            const LineResult r = Command(solver.get(), line);
            EXPECT_EQ(r.Status, ZENKOR_OK) << line;
            EXPECT_EQ(r.Output, "") << line;
            EXPECT_EQ(r.Messages, "") << line;
        }
    }
    EXPECT_EQ(FileText(out), output);
    EXPECT_EQ(FileText(err), messages);
    std::fclose(out);
    std::fclose(err);
}

TEST(Errors, AnOutputStreamThatCannotBeWrittenFailsTheCall) {
    // Buffered, the failure shows when the stream is flushed; unbuffered, at the write itself.
    for (const bool buffered : {true, false}) {
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        if (!buffered) std::setvbuf(full, nullptr, _IONBF, 0);
        zenkor_options options;
        zenkor_options_init(&options);
        options.output = full;
        SolverPtr solver = OpenSolver(&options);
        ASSERT_EQ(Command(solver.get(), "add 1 a.v -1 b.v = 3").Status, ZENKOR_OK);
        const LineResult r = Command(solver.get(), "listvalues");
        EXPECT_EQ(r.Status, ZENKOR_ERROR_OUTPUT) << (buffered ? "buffered" : "unbuffered");
        EXPECT_NE(r.Error, "") << (buffered ? "buffered" : "unbuffered");
        solver.reset();
        std::fclose(full);
    }
}

TEST(Errors, OptionsActAsAtTheCommandLine) {
    const char* const lines[] = {"add 1 a.v -1 b.v = 3", "new a.v", "val 5", "del 1"};
    struct Case {
        const char* What;
        int zenkor_options::*Option;
        bool Keeps;  // the variables outlive their formula
    } cases[] = {
        {"trace", &zenkor_options::trace, false},
        {"times", &zenkor_options::times, false},
        {"persistent", &zenkor_options::persistent, true},
    };
    std::string plain;
    {
        SolverPtr solver = OpenSolver();
        for (const char* line : lines) {
            const LineResult r = Command(solver.get(), line);
            plain += r.Output + r.Messages;
        }
    }
    for (const Case& c : cases) {
        zenkor_options options;
        zenkor_options_init(&options);
        options.*c.Option = 1;
        SolverPtr solver = OpenSolver(&options);
        std::string written;
        for (const char* line : lines) {
            const LineResult r = Command(solver.get(), line);
            written += r.Output + r.Messages;
        }
        // Trace and times add to what the lines write; persistence does not.
        if (c.Keeps) {
            EXPECT_EQ(written, plain) << c.What;
        } else {
            EXPECT_GT(written.size(), plain.size()) << c.What;
        }
        zenkor_var var;
        EXPECT_EQ(zenkor_find_variable(solver.get(), "b.v", &var),
                  c.Keeps ? ZENKOR_OK : ZENKOR_ERROR_NO_VARIABLE)
            << c.What;
    }
}

TEST(Errors, StatusNamesAndVersion) {
    struct {
        int Status;
        const char* Name;
    } cases[] = {
        {ZENKOR_OK, "ZENKOR_OK"},
        {ZENKOR_ERROR_ARGUMENT, "ZENKOR_ERROR_ARGUMENT"},
        {ZENKOR_ERROR_NO_VARIABLE, "ZENKOR_ERROR_NO_VARIABLE"},
        {ZENKOR_ERROR_ENDED, "ZENKOR_ERROR_ENDED"},
        {ZENKOR_ERROR_FATAL, "ZENKOR_ERROR_FATAL"},
        {ZENKOR_ERROR_MEMORY, "ZENKOR_ERROR_MEMORY"},
        {ZENKOR_ERROR_BUSY, "ZENKOR_ERROR_BUSY"},
        {ZENKOR_ERROR_OUTPUT, "ZENKOR_ERROR_OUTPUT"},
    };
    for (const auto& c : cases) EXPECT_STREQ(zenkor_status_name(c.Status), c.Name);
    EXPECT_NE(zenkor_status_name(-99), nullptr);
    EXPECT_NE(zenkor_status_name(7), nullptr);
    EXPECT_STREQ(zenkor_version(), ZENKOR_VERSION);
}

}  // namespace
}  // namespace zenkor

// The whole command language and the C API from arbitrary bytes, in one process, each input on
// a solver of its own that is closed after it. The low two bits of the first byte choose the
// way in:
//  - 0: a session in the machine dialect, run by zenkor_run on the input until its end or an
//    "exit", as the program runs its standard input;
//  - 1: the same in the interactive dialect;
//  - 2, 3: the input's lines one by one through the library's calls (the first byte stays
//    part of the first line), with the options from bits 2-4 of the first byte (trace,
//    persistent, output to streams rather than kept). A line goes to zenkor_command, unless
//    its first byte is one of the typed calls below, which take their arguments from the rest
//    of the line:
//      \x01 name     zenkor_variable, the handle kept (the last eight are kept)
//      \x02 name     zenkor_find_variable, likewise
//      \x03 bytes    zenkor_announce: each byte picks a kept handle, or (0xff) the next four
//                    bytes are a handle as they are
//      \x04 bytes    zenkor_drag: an even first byte gives one value per byte (a signed
//                    number), an odd one a value per eight bytes (any double: NaN, infinity)
//      \x05 bytes    zenkor_value, zenkor_bounds and zenkor_variable_name of a handle picked
//                    as for \x03
//      \x06          zenkor_changes, reading every change and the names of their handles
//      \x07 line     zenkor_interrupt, then the line through zenkor_command
//      \x08 a \x08 b zenkor_command on "a\nb", which must be refused
// After every call the returned texts are read through (so that a stale pointer shows under
// ASan) and the status must be one of the API's. A small command file in the working folder
// gives "import" something to read, and a second one that imports it a nested import, which
// ends the session.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zenkor.h"

namespace {

std::FILE* Sink;  // /dev/null, for the sessions' output and messages

// A status that is none of the API's is a fault: stop the fuzzer on it.
int Checked(int status) {
    if (status > 0 || status < ZENKOR_ERROR_OUTPUT) __builtin_trap();
    return status;
}

// Reads a returned text to its end, so that ASan sees a pointer into freed memory.
std::size_t Touch(const char* text) {
    std::size_t n = 0;
    if (text != nullptr)
        while (text[n] != '\0') n++;
    return n;
}

void TouchResults(zenkor_solver* z) {
    std::size_t length = 0;
    const char* out = zenkor_output(z, &length);
    if (Touch(out) > length) __builtin_trap();  // the length counts the bytes up to the end
    const char* messages = zenkor_messages(z, &length);
    if (Touch(messages) > length) __builtin_trap();
    Touch(zenkor_error(z));
}

void RunSession(const uint8_t* data, size_t size) {
    const int fd = memfd_create("session", 0);
    if (fd < 0) return;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    zenkor_options options;
    zenkor_options_init(&options);
    options.output = Sink;
    options.messages = Sink;
    zenkor_solver* z = nullptr;
    if (zenkor_open(&options, &z) == ZENKOR_OK) {
        int exit_code = 0;
        Checked(zenkor_run(z, fd, size > 0 && (data[0] & 1) != 0, &exit_code));
        zenkor_close(z);
    }
    close(fd);
}

// The handle a byte picks: one of the kept handles, or one read from the line as it is.
zenkor_var PickHandle(const std::vector<zenkor_var>& kept, const std::string& line, size_t& at) {
    const uint8_t pick = static_cast<uint8_t>(line[at++]);
    if (pick == 0xff && at + 4 <= line.size()) {
        int32_t handle;
        std::memcpy(&handle, line.data() + at, 4);
        at += 4;
        return handle;
    }
    return kept.empty() ? pick : kept[pick % kept.size()];
}

void TypedOrCommand(zenkor_solver* z, std::vector<zenkor_var>& kept, const std::string& line) {
    int reply = 0;
    const std::string rest = line.empty() ? "" : line.substr(1);
    switch (line.empty() ? 0 : line[0]) {
        case 1:
        case 2: {
            zenkor_var var = -1;
            const int status = line[0] == 1 ? zenkor_variable(z, rest.c_str(), &var)
                                            : zenkor_find_variable(z, rest.c_str(), &var);
            if (Checked(status) == ZENKOR_OK) {
                if (kept.size() == 8) kept.erase(kept.begin());
                kept.push_back(var);
                Touch(zenkor_variable_name(z, var));
            }
            break;
        }
        case 3: {
            std::vector<zenkor_var> vars;
            for (size_t at = 1; at < line.size();) vars.push_back(PickHandle(kept, line, at));
            vars.reserve(1);
            Checked(zenkor_announce(z, vars.data(), vars.size(), &reply));
            break;
        }
        case 4: {
            std::vector<double> values;
            if (rest.empty() || (rest[0] & 1) == 0) {
                for (size_t at = 1; at < rest.size(); at++)
                    values.push_back(static_cast<int8_t>(rest[at]));
            } else {
                for (size_t at = 1; at + 8 <= rest.size(); at += 8) {
                    double value;
                    std::memcpy(&value, rest.data() + at, 8);
                    values.push_back(value);
                }
            }
            values.reserve(1);
            Checked(zenkor_drag(z, values.data(), values.size(), &reply));
            break;
        }
        case 5: {
            size_t at = 1;
            const zenkor_var var = line.size() > 1 ? PickHandle(kept, line, at) : -1;
            double value, lower, upper;
            Checked(zenkor_value(z, var, &value));
            Checked(zenkor_bounds(z, var, &lower, &upper));
            Touch(zenkor_variable_name(z, var));
            break;
        }
        case 6: {
            size_t count = 0;
            const zenkor_change* changes = zenkor_changes(z, &count);
            double sum = 0;
            for (size_t k = 0; k < count; k++) {
                sum += changes[k].value;
                if (zenkor_variable_name(z, changes[k].var) == nullptr) __builtin_trap();
            }
            (void)sum;
            break;
        }
        case 7:
            zenkor_interrupt(z);
            Checked(zenkor_command(z, rest.c_str(), &reply));
            break;
        case 8: {
            std::string two = rest;
            for (char& c : two)
                if (c == 8) c = '\n';
            if (two.find('\n') != std::string::npos && two.find('\n') + 1 < two.size() &&
                two.find('\0') == std::string::npos &&
                Checked(zenkor_command(z, two.c_str(), &reply)) != ZENKOR_ERROR_ARGUMENT)
                __builtin_trap();  // a line holding a newline must be refused
            break;
        }
        default:
            Checked(zenkor_command(z, line.c_str(), &reply));
    }
    TouchResults(z);
}

void RunCalls(const uint8_t* data, size_t size) {
    zenkor_options options;
    zenkor_options_init(&options);
    options.trace = (data[0] >> 2) & 1;
    options.persistent = (data[0] >> 3) & 1;
    if ((data[0] >> 4) & 1) options.output = options.messages = Sink;
    zenkor_solver* z = nullptr;
    if (zenkor_open(&options, &z) != ZENKOR_OK) return;
    std::vector<zenkor_var> kept;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = reinterpret_cast<const char*>(data) + size;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', end - text));
        const char* stop = newline != nullptr ? newline : end;
        TypedOrCommand(z, kept, std::string(text, stop));
        text = stop + 1;
    }
    zenkor_close(z);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Sink = std::fopen("/dev/null", "w");
    if (FILE* f = std::fopen("fuzz_import.zk", "w")) {
        std::fputs("add 1 i.v >= 2\nadd p R= 3 q\nnew i.v\nval 5\n# end\n", f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen("fuzz_nested.zk", "w")) {
        std::fputs("add 1 n.v = 1\nimport fuzz_import.zk\n", f);
        std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || (data[0] & 2) == 0)
        RunSession(data, size);
    else
        RunCalls(data, size);
    return 0;
}

// A stand-in for the program that solves nothing: it answers a driver's lines from a
// transcript that kiwi_drag_pipe kept of a real run, so that the driver measures what merely
// delivering those answers costs (the writes, the pipe, the driver reading the lines), with no
// solving and no formatting in it.
//
// Usage: ZENKOR_ECHO_TRANSCRIPT=FILE reply_echo
//   FILE as kiwi_drag_pipe writes it: "# presolve" and its "~name value" lines, then "# drag K"
//   and that drag's lines. A "new" line is answered with the pre-solve's lines and "$ 0", each
//   "val" line with the next drag's lines and "$ 0" (none left: "$ 0" alone), any other line
//   with "$ 1". Like the program, it writes what it has when it is about to wait for input.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Answers {
    std::string presolve;
    std::vector<std::string> drags;
};

Answers ReadTranscript(const char* path) {
    Answers answers;
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "reply_echo: cannot read the transcript %s\n", path);
        std::exit(2);
    }
    std::string line;
    std::string* block = nullptr;
    while (std::getline(file, line)) {
        if (line == "# presolve") {
            block = &answers.presolve;
        } else if (line.rfind("# drag ", 0) == 0) {
            answers.drags.emplace_back();
            block = &answers.drags.back();
        } else if (block != nullptr) {
            block->append(line);
            block->push_back('\n');
        }
    }
    return answers;
}

bool WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

int main() {
    const char* path = std::getenv("ZENKOR_ECHO_TRANSCRIPT");
    if (path == nullptr) {
        std::fprintf(stderr, "reply_echo: ZENKOR_ECHO_TRANSCRIPT names no transcript\n");
        return 2;
    }
    const Answers answers = ReadTranscript(path);
    std::size_t next_drag = 0;
    std::string input, output;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1) {
            if (input.compare(start, 3, "new") == 0) {
                output += answers.presolve;
                output += "$ 0\n";
            } else if (input.compare(start, 3, "val") == 0) {
                if (next_drag < answers.drags.size()) output += answers.drags[next_drag++];
                output += "$ 0\n";
            } else {
                output += "$ 1\n";
            }
        }
        input.erase(0, start);
        if (!WriteAll(output)) return 1;
        output.clear();
    }
    return 0;
}

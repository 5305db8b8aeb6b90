// A session of commands run through the program's own command loop, for the tests that look at
// what a whole session leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/scanner.h"

namespace zenkor {

// Runs the session text on standard input in the machine dialect (or the interactive one);
// returns what it printed.
inline std::string Session(const std::string& text, int interactive = 0) {
    const int fd = memfd_create("session", 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    const int saved = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    close(fd);
    testing::internal::CaptureStdout();
    RunSession(interactive);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, STDIN_FILENO);
    close(saved);
    return out;
}

}  // namespace zenkor

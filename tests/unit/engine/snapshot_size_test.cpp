// Snapshots larger than the 1 MiB buffers: a model of 40,000 variables (1.28 MB of variable
// records) is backed up, searched with an OR alternative (a task block of its size) and written
// back, where the fixed buffers used to end the program.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/reset.h"
#include "engine/solve.h"
#include "shell/scanner.h"
#include "store/variable.h"

namespace zenkor {
namespace {

TEST(SnapshotSize, ModelBeyondOneMebibyteSolves) {
    InstallSolver();
    ResetSolver();
    constexpr int n = 40000;
    std::string text;
    for (int i = n - 1; i >= 0; i--)
        text += "add 1 x" + std::to_string(i) + ".v -1 x" + std::to_string(i + 1) + ".v = 1\n";
    text += "add 1 y.v = 3\nadd| 1 y.v = 5\nnew x0.v\nval 40007\n";
    const int fd = memfd_create("session", 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    dup2(fd, STDIN_FILENO);
    close(fd);
    testing::internal::CaptureStdout();
    RunSession(0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("~x0.v 40007\n"), std::string::npos);
    EXPECT_NE(out.find("~x40000.v 7\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(VarName2Variable("x20000.v")->Value, 20007);
    EXPECT_DOUBLE_EQ(VarName2Variable("y.v")->Value, 3);
}

}  // namespace
}  // namespace zenkor

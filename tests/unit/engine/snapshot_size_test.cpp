// Snapshots larger than the 1 MiB buffers: a model of 70,000 variables (2.24 MB of variable
// records) is backed up, searched with an OR alternative (a task block of its size) and written
// back, where the fixed buffers used to end the program. Its formula numbers pass 16 bits (65000
// is passed over), so the alternative travels through the task block with a high byte.
#include <gtest/gtest.h>

#include <string>

#include "engine/reset.h"
#include "engine/solve.h"
#include "session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

TEST(SnapshotSize, ModelBeyondOneMebibyteSolves) {
    InstallSolver();
    ResetSolver();
    constexpr int n = 70000;
    std::string text;
    for (int i = n - 1; i >= 0; i--)
        text += "add 1 x" + std::to_string(i) + ".v -1 x" + std::to_string(i + 1) + ".v = 1\n";
    text += "add 1 y.v = 3\nadd| 1 y.v = 5\nnew x0.v\nval 70007\n";
    const std::string out = Session(text);
    EXPECT_NE(out.find("$ 64999\n$ 65001\n"), std::string::npos);
    EXPECT_NE(out.find("$ 70001\n$ 70002\n"), std::string::npos);  // the OR formula
    EXPECT_NE(out.find("~x0.v 70007\n"), std::string::npos);
    EXPECT_NE(out.find("~x70000.v 7\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(VarName2Variable("x35000.v")->Value, 35007);
    EXPECT_DOUBLE_EQ(VarName2Variable("y.v")->Value, 3);
}

}  // namespace
}  // namespace zenkor

// The ends of the process: output that cannot be written is reported and never ends the
// process as a success.
#include "base/exit.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zenkor {
namespace {

// Standard output on a full device: the flush of a reply fails, and so does the exit of a
// session that would otherwise have ended with 0.
TEST(ExitDeathTest, UnwritableOutputIsReportedAndFails) {
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(3);
            std::printf("$ 0\n");
            FlushOutput();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "Zenkor: cannot write the output: No space left on device");
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(3);
            std::printf("End Of File\n");
            Exit(0);
        },
        testing::ExitedWithCode(1), "cannot write the output");
}

// Written output leaves the exit code alone.
TEST(ExitDeathTest, WrittenOutputKeepsTheCode) {
    EXPECT_EXIT(
        {
            std::printf("END\n");
            Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(Exit(2), testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace zenkor

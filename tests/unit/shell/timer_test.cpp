// The clock with its timeout, the held-back diagnostic printer and the trailing-zero cutter.
#include "base/session.h"
#include "shell/timer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/settings.h"

namespace zenkor {
namespace {

std::string Contents(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

int32_t BytesInUse() {
    int32_t statistics[4];
    GetMallocStatistics(statistics);
    return statistics[0];
}

TEST(RemoveTailingZeros, CutsZerosAndAPointFromTheEnd) {
    struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"2.50", "2.5"},   {"3.00", "3"},     {"0.00", "0"},   {"12.30", "12.3"},
        {"-0.50", "-0.5"}, {"1.25", "1.25"},  {"10.00", "10"}, {"100", "1"},  // no point: not the same number
        {"", ""},          {"abc", "abc"},
    };
    for (const auto& c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.In);
        EXPECT_EQ(RemoveTailingZeros(text), text);
        EXPECT_STREQ(text, c.Out) << "from " << c.In;
    }
}

// Text without a newline is held back and leaves on the stream of the piece that ends a line.
TEST(Dbprintf, PendingTextGoesOutWithTheNextLineOnThatLinesStream) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    testing::internal::CaptureStderr();
    dbprintf(stderr, "a");
    EXPECT_EQ(Contents(file), "");
    dbprintf(file, "%s\n", "b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Contents(file), "ab\n");
    dbprintf(file, "one\ntwo");  // a newline anywhere in the piece sends the whole text
    EXPECT_EQ(Contents(file), "ab\none\ntwo");
    std::fclose(file);
}

// Pending text far beyond the static buffer is kept whole, and the extra storage is released.
TEST(Dbprintf, LongPendingTextIsNeitherCutNorOverflowed) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int32_t before = BytesInUse();
    std::string big(3u << 20, 'x');
    dbprintf(file, "%s", big.c_str());
    dbprintf(file, "%s", big.c_str());
    EXPECT_EQ(Contents(file), "");
    EXPECT_GT(BytesInUse(), before);
    dbprintf(file, "end\n");
    EXPECT_EQ(Contents(file), big + big + "end\n");
    EXPECT_EQ(BytesInUse(), before);
    std::fclose(file);
}

TEST(GetTime, StartsNearZeroAndCountsMicroseconds) {
    uint32_t first = GetTime();
    EXPECT_LT(first, 2000000u);
    usleep(20000);
    uint32_t later = GetTime();
    EXPECT_GE(later - first, 20000u);
    EXPECT_LT(later - first, 20000000u);
}

TEST(CheckTimeout, NeverFiresWithoutATimeout) {
    Base->Zenkor.Timeout = 0;
    StartTimeoutTimer();
    usleep(10000);
    EXPECT_EQ(CheckTimeout(), 0);
}

// With a timeout of 1 second: 0 within the interval, 1 once after it, then a fresh interval.
TEST(CheckTimeout, FiresOnceAfterTheIntervalAndRestartsIt) {
    Base->Zenkor.Timeout = 1;
    StartTimeoutTimer();
    EXPECT_EQ(CheckTimeout(), 0);
    usleep(600000);
    EXPECT_EQ(CheckTimeout(), 0);
    usleep(500000);
    EXPECT_EQ(CheckTimeout(), 1);
    EXPECT_EQ(CheckTimeout(), 0);
    usleep(600000);
    EXPECT_EQ(CheckTimeout(), 0);
    Base->Zenkor.Timeout = 0;
}

TEST(PrintTime, WritesTheClockInEightColumns) {
    testing::internal::CaptureStdout();
    PrintTime();
    std::fflush(stdout);
    std::string line = testing::internal::GetCapturedStdout();
    ASSERT_EQ(line.size(), std::strlen("Time: ") + 8 + 1) << line;
    EXPECT_EQ(line.substr(0, 6), "Time: ");
    EXPECT_EQ(line.back(), '\n');
}

}  // namespace
}  // namespace zenkor

// Opening a solver, working with it and closing it again leaves the process as it was: the
// heap holds the same bytes and no descriptor stays open, over a thousand cycles.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../shell/child_run.h"
#include "api_session.h"
#include "zenkor.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZENKOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENKOR_TEST_ASAN 1
#endif
#endif
#ifdef ZENKOR_TEST_ASAN
// ASan's count of the bytes in use (declared in <sanitizer/allocator_interface.h>, which GCC
// does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zenkor {
namespace {

// The bytes the process has in use on its heap: ASan's count under ASan (which replaces
// malloc, so glibc's figures say nothing), else glibc's, its mapped blocks included.
std::size_t HeapInUse() {
#ifdef ZENKOR_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// glibc counts the blocks in its per-thread caches of freed blocks as in use, so its figure
// is exact only with those caches off, which its tunables do at the start of a process.
constexpr const char* NO_CACHES = "glibc.malloc.tcache_count=0";

bool HeapCountIsExact() {
#ifdef ZENKOR_TEST_ASAN
    return true;
#else
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, NO_CACHES) != nullptr;
#endif
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    return count;
}

// One solver's life with some of everything: formulas of each kind, a pre-solve with a
// search, drags through text and handles, listings and messages, a line in error, texts
// longer than the buffers they start in, an end by "exit" and work after it.
const std::string LongConstant = "add 1 e.v <= " + std::string(90, '9');

void Cycle(int k) {
    zenkor_options options;
    zenkor_options_init(&options);
    options.persistent = k % 2;
    zenkor_solver* z = nullptr;
    ASSERT_EQ(zenkor_open(&options, &z), ZENKOR_OK);
    int reply;
    const char* const lines[] = {
        "add 1 a.l >= 0", "add 1 b.r <= 100", "add 1 a.r -1 a.l = 30", "add 1 b.r -1 b.l = 20",
        "add 1 b.l -1 a.r >= 10", "add 1 c.x -1 a.l = 15", "add| 1 c.x -1 b.l = 10",
        "add p R= 5 q", "add m.v =Max a.l b.l", "add w.v h.v = s.v", "add w.v = 3",
        "new c.x", "val 75", "listvalues", "list", "why", "val 30000000", "del 3",
        // A constant whose text outgrows the buffer that number texts start in.
        LongConstant.c_str(), "listformulas",
    };
    for (const char* line : lines) ASSERT_EQ(zenkor_command(z, line, &reply), ZENKOR_OK) << line;
    zenkor_var vars[2];
    ASSERT_EQ(zenkor_variable(z, "a.l", &vars[0]), ZENKOR_OK);
    ASSERT_EQ(zenkor_variable(z, ("n" + std::to_string(k) + ".v").c_str(), &vars[1]), ZENKOR_OK);
    ASSERT_EQ(zenkor_announce(z, vars, 2, &reply), ZENKOR_OK);
    const double values[2] = {static_cast<double>(k % 50), 1.0 * k};
    ASSERT_EQ(zenkor_drag(z, values, 2, &reply), ZENKOR_OK);
    std::size_t count;
    zenkor_changes(z, &count);
    EXPECT_EQ(zenkor_command(z, "exit", &reply), ZENKOR_ERROR_ENDED);
    ASSERT_EQ(zenkor_command(z, "add 1 x.v = 2", &reply), ZENKOR_OK);
    ASSERT_EQ(zenkor_command(z, "new x.v", &reply), ZENKOR_OK);
    zenkor_close(z);
}

TEST(Memory, AThousandOpenAndCloseCyclesLeaveTheHeapAsItWas) {
    if (!HeapCountIsExact()) {  // this test again, in a process without the caches
        const ChildRun run = RunInChild("", true, [] {
            const char* tunables = std::getenv("GLIBC_TUNABLES");
            const std::string all = tunables != nullptr && *tunables != '\0'
                                        ? std::string(tunables) + ":" + NO_CACHES
                                        : std::string(NO_CACHES);
            setenv("GLIBC_TUNABLES", all.c_str(), 1);
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() +
                                       "." + test->name();
            execl("/proc/self/exe", "memory_test", filter.c_str(), static_cast<char*>(nullptr));
        });
        EXPECT_EQ(run.Rc, 0) << run.Out;
        EXPECT_NE(run.Out.find("[  PASSED  ] 1 test"), std::string::npos);
        return;
    }
    Cycle(0);  // a first cycle for what is made once per process
    Cycle(1);
    const std::size_t heap = HeapInUse();
    const std::size_t descriptors = OpenDescriptors();
    for (int k = 2; k < 1002; k++) {
        Cycle(k);
        if (testing::Test::HasFatalFailure()) return;
    }
    const std::size_t now = HeapInUse();
    EXPECT_EQ(now, heap) << "the heap grew by " << static_cast<long long>(now - heap)
                         << " bytes over 1,000 cycles";
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace zenkor

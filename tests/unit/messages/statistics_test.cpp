// The statistics record: the dotted number text, the stack-depth check, what SendStatistics
// fills in, the byte image of the message at literal offsets and the printed table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/mallocwatch.h"
#include "messages/message.h"
#include "messages/session.h"
#include "messages/statistics.h"
#include "store/formula_record.h"
#include "store/queue.h"

using namespace zenkor;

namespace {

// One buffer serves all message tests, so each of them builds its message anew before it reads or
// prints anything.
unsigned char msg[MSG_BUFFER_SIZE];

// Runs `call` below `levels` frames of at least 256 bytes each.
[[gnu::noinline]] void Below(int levels, void (*call)()) {
    // Volatile accesses may not be optimised away, so the array really takes up 256 bytes of stack
    // in every frame.
    volatile char pad[256];
    pad[0] = 1;
    // The call runs under levels + 1 padded frames, because the frame with levels 0 has its own
    // pad: Below(1, Check) stacks two of them, Below(8, Check) nine.
    if (levels > 0)
        Below(levels - 1, call);
    else
        call();
    static_cast<void>(pad[0]);  // read after the call: this frame stays alive (no tail call)
}

// Below takes a function without parameters or result, so the measured depth comes back through
// this variable. Each Check overwrites it, which is why the test copies it before the next call.
int Depth = 0;
void Check() { Depth = CheckStack(); }

// The table goes to stderr, so capturing has to start before PrintStatistics is called.
std::string Printed(const unsigned char* message) {
    testing::internal::CaptureStderr();
    PrintStatistics(message);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// Must run before any InitStatistics of this process (each test has its own under CTest).
TEST(Statistics, CheckStackWithoutBaseReturnsZeroAndLeavesMaxStack) {
    // A nonzero marker: a check that stored its result of 0 here, or any other depth, would change
    // the 77.
    Messages->Statistics.MaxStack = 77;
    EXPECT_EQ(CheckStack(), 0);
    EXPECT_EQ(Messages->Statistics.MaxStack, 77);
}

TEST(Statistics, CheckStackMeasuresDepthBelowTheBaseAndKeepsTheMaximum) {
    InitStatistics();
    // Starting from 0 makes the first measured depth the maximum, whatever was recorded earlier in
    // the process.
    Messages->Statistics.MaxStack = 0;
    Below(1, Check);
    const int shallow = Depth;
    EXPECT_GT(shallow, 0);
    EXPECT_EQ(Messages->Statistics.MaxStack, shallow);

    // Seven more frames of 256 bytes: a depth that did not grow with the calls (or grew the
    // wrong way) is caught here.
    Below(8, Check);
    const int deep = Depth;
    // Nine padded frames against two leave seven more. This is only a lower bound, since a frame
    // also holds more than its pad, such as the return address.
    EXPECT_GE(deep - shallow, 7 * 256);
    EXPECT_EQ(Messages->Statistics.MaxStack, deep);

    // The same call from the same frame reaches the same depth again, so the next check can ask
    // for equality.
    Below(1, Check);
    EXPECT_EQ(Depth, shallow);
    EXPECT_EQ(Messages->Statistics.MaxStack, deep);  // a shallower check does not lower the maximum
}

// Each group of fields is given a known state first: three pushes and one pop for the queue, one
// block of known size for the heap, and two padded frames below the base for the stack.
TEST(Statistics, SendFillsStackHeapAndQueueFields) {
    // The vector has its full size before any address is taken and never grows, so the pointers
    // given to OrRoot and Push stay valid.
    std::vector<Formula> f(3);
    for (size_t i = 0; i < f.size(); i++) {
        f[i].OrRoot = &f[i];
        f[i].Number = static_cast<uint16_t>(i + 1);
    }
    // The counters restart here, so the 3, 3 and 1 expected below come from this test's calls
    // alone.
    ResetQueueStatistics();
    for (Formula& formula : f) Push(&formula, REASON_VALUE);
    Pop();

    InitStatistics();
    int32_t before[4];
    // The baseline is read directly before the allocation, so that the block is the only
    // difference between it and the reported heap.
    GetMallocStatistics(before);
    void* block = WatchMalloc(1000);
    Below(1, SendStatistics);

    EXPECT_GT(Messages->Statistics.CurrentStack, 0);
    EXPECT_GE(Messages->Statistics.MaxStack, Messages->Statistics.CurrentStack);
    EXPECT_EQ(Messages->Statistics.CurrentHeap, before[0] + 1008);  // gross size: 1000 + 8
    // An earlier peak may lie above the present level. With before = {500, 5000, ...} the peak
    // stays 5000; with {500, 600, ...} the new block raises it to 1508.
    EXPECT_EQ(Messages->Statistics.MaxHeap, std::max(before[1], before[0] + 1008));
    EXPECT_EQ(Messages->Statistics.Reserved1, 0);
    EXPECT_EQ(Messages->Statistics.Reserved2, 0);
    EXPECT_EQ(Messages->Statistics.MaxQueueElems, 3);
    EXPECT_EQ(Messages->Statistics.PushNo, 3);
    EXPECT_EQ(Messages->Statistics.PopNo, 1);

    WatchFree(block);
    // Two of the three formulas were never popped, so the queue is emptied before f is destroyed
    // at the end of the test.
    ClearQueue();
}

// Every field at its literal offset behind the 12-byte header, and back.
TEST(Statistics, MessageCarriesEveryFieldAtItsOffset) {
    struct Case {
        int offset;
        int32_t StatisticsRec::*field;
    };
    const Case cases[] = {
        {0, &StatisticsRec::Solutions},           {4, &StatisticsRec::MsgsToWest},
        {8, &StatisticsRec::MsgsToEast},          {12, &StatisticsRec::MsgsToNorth},
        {16, &StatisticsRec::MsgsToSouth},        {20, &StatisticsRec::MsgsQueuedToWest},
        {24, &StatisticsRec::MsgsQueuedToEast},   {28, &StatisticsRec::MsgsQueuedToNorth},
        {32, &StatisticsRec::MsgsQueuedToSouth},  {36, &StatisticsRec::MtLbRequest},
        {40, &StatisticsRec::MtLbInform},         {44, &StatisticsRec::MaxLoad},
        {48, &StatisticsRec::TaskToEast},         {52, &StatisticsRec::TaskToWest},
        {56, &StatisticsRec::TaskToNorth},        {60, &StatisticsRec::TaskToSouth},
        {64, &StatisticsRec::InfoToWestEast},     {68, &StatisticsRec::RequestToWestEast},
        {72, &StatisticsRec::InfoFromW},          {76, &StatisticsRec::InfoFromE},
        {80, &StatisticsRec::InfoFromN},          {84, &StatisticsRec::InfoFromS},
        {88, &StatisticsRec::RequestFromW},       {92, &StatisticsRec::RequestFromE},
        {96, &StatisticsRec::RequestFromN},       {100, &StatisticsRec::RequestFromS},
        {104, &StatisticsRec::RequestReply},      {108, &StatisticsRec::WorkTime},
        {112, &StatisticsRec::SolvingTime},       {116, &StatisticsRec::SolutionTime},
        {120, &StatisticsRec::CurrentStack},      {124, &StatisticsRec::MaxStack},
        {128, &StatisticsRec::CurrentHeap},       {132, &StatisticsRec::MaxHeap},
        {136, &StatisticsRec::Reserved1},         {140, &StatisticsRec::Reserved2},
        {144, &StatisticsRec::MaxQueueElems},     {148, &StatisticsRec::PushNo},
        {152, &StatisticsRec::PopNo},
    };
    // 39 fields of 4 bytes make 156, and with the header of 12 this gives the message length of
    // 168 expected below.
    ASSERT_EQ(std::size(cases), 39u);
    StatisticsRec record = {};
    // Every field gets its own value, from 1000 for Solutions to 1152 for PopNo, so two exchanged
    // fields cannot pass unnoticed.
    for (const Case& c : cases) record.*c.field = 1000 + c.offset;
    record.SolvingTime = INT_MIN;  // all four bytes matter

    // The pattern reaches beyond the 168 bytes of the message, which gives the byte after it a
    // known value for the last check.
    std::memset(msg, 0xAB, 200);
    EXPECT_EQ(CreateStatisticsMessage(msg, record), 168);
    EXPECT_EQ(GetMsgType(msg), MT_STATISTICS);
    const StatisticsRec back = ReadStatisticsMessage(msg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The raw read pins the layout itself. The round trip alone would also pass if writer and
        // reader shared the same wrong offset.
        EXPECT_EQ(ReadField<int32_t>(msg, 12 + c.offset), record.*c.field);
        EXPECT_EQ(back.*c.field, record.*c.field);
    }
    EXPECT_EQ(msg[168], 0xAB);  // nothing written behind the message
}

TEST(Statistics, PrintsAllZeroRecordAsTheTable) {
    CreateStatisticsMessage(msg, StatisticsRec{});
    SetMsgSource(msg, 0);
    // CurrentStack and the two reserved fields have no place in the table, so 36 of the 39 values
    // appear. An empty line closes it.
    const std::string expected =
        "STATISTICS of #0\n"
        "    WorkTime                0    #Solutions              0\n"
        "    SolvingTime             0    SolutionTime            0\n"
        "    MaxLoad                 0    MaxQueueElems           0\n"
        "    PushNo                  0    PopNo                   0\n"
        "    MsgsToWest              0    MsgsQueuedToWest        0\n"
        "    MsgsToEast              0    MsgsQueuedToEast        0\n"
        "    MsgsToNorth             0    MsgsQueuedToNor.        0\n"
        "    MsgsToSouth             0    MsgsQueuedToSou.        0\n"
        "    MtLbRequest             0    MtLbInform              0\n"
        "    Task to west            0    Task to east            0\n"
        "    Task to north           0    Task to south           0\n"
        "    Info to wst/east        0    Request to w/e          0\n"
        "    Info from W             0    Info from E             0\n"
        "    Info from N             0    Info from S             0\n"
        "    Request from W          0    Request from E          0\n"
        "    Request from N          0    Request from S          0\n"
        "    RequestReply            0\n"
        "    MaxHeap                 0    MaxStack                0\n"
        "    CurrentHeap             0\n"
        "\n";
    EXPECT_EQ(Printed(msg), expected);
}

// Field at offset k holds k / 4 + 1, so a label that reads the wrong field shows it; the two
// times go through the dotted text, right-aligned in 13 columns.
TEST(Statistics, PrintsEachFieldUnderItsLabel) {
    CreateStatisticsMessage(msg, StatisticsRec{});
    // The values are written straight into the buffer, so the printed result does not depend on
    // how CreateStatisticsMessage places the fields.
    for (int k = 0; k < 156; k += 4) WriteField<int32_t>(msg, 12 + k, k / 4 + 1);
    // The two times must be written after the loop, which has just put 28 and 29 in their places.
    WriteField<int32_t>(msg, 12 + 108, 1234567);  // WorkTime
    WriteField<int32_t>(msg, 12 + 112, -1234);    // SolvingTime
    SetMsgSource(msg, 7);
    // The table does not follow the record's order: TaskToEast at offset 48 holds 13 and
    // TaskToWest at 52 holds 14, yet west is printed first.
    const std::string expected =
        "STATISTICS of #7\n"
        "    WorkTime        1.234.567    #Solutions              1\n"
        "    SolvingTime        -1.234    SolutionTime           30\n"
        "    MaxLoad                12    MaxQueueElems          37\n"
        "    PushNo                 38    PopNo                  39\n"
        "    MsgsToWest              2    MsgsQueuedToWest        6\n"
        "    MsgsToEast              3    MsgsQueuedToEast        7\n"
        "    MsgsToNorth             4    MsgsQueuedToNor.        8\n"
        "    MsgsToSouth             5    MsgsQueuedToSou.        9\n"
        "    MtLbRequest            10    MtLbInform             11\n"
        "    Task to west           14    Task to east           13\n"
        "    Task to north          15    Task to south          16\n"
        "    Info to wst/east       17    Request to w/e         18\n"
        "    Info from W            19    Info from E            20\n"
        "    Info from N            21    Info from S            22\n"
        "    Request from W         23    Request from E         24\n"
        "    Request from N         25    Request from S         26\n"
        "    RequestReply           27\n"
        "    MaxHeap                34    MaxStack               32\n"
        "    CurrentHeap            33\n"
        "\n";
    EXPECT_EQ(Printed(msg), expected);
}

TEST(Statistics, Point1000GroupsDigitsByThree) {
    struct Case {
        int n;
        const char* text;
    };
    // Groups of three are counted from the right: 1234567 splits into 1, 234 and 567. 999 and 1000
    // lie on either side of the first point, 100000 fills its groups exactly and must not start
    // with a point, and INT_MIN has no positive counterpart in int.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {100000, "100.000"},
        {1234567, "1.234.567"},
        {-1234, "-1.234"},
        {-123, "-.123"},  // the sign counts as a character of its group
        {INT_MIN, "-2.147.483.648"},
        {INT_MAX, "2.147.483.647"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Point1000(c.n), c.text) << c.n;
}

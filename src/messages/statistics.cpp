// The statistics record, the stack-depth check and the statistics table. The stack base is an
// address taken at start-up; depths are differences of addresses compared as integers, never
// pointer arithmetic between unrelated objects. The message buffer is static rather than a
// 1 MiB array on the stack.
#include "messages/statistics.h"

#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "messages/message.h"
#include "store/queue.h"

namespace zenkor {

StatisticsRec Statistics = {};

namespace {

uintptr_t StartStack = 0;  // 0: not recorded yet

alignas(8) unsigned char StatisticsMessage[MSG_BUFFER_SIZE];

char Point1000Text[POINT1000_SIZE];

}  // namespace

void InitStatistics() {
    char base = 0;
    StartStack = reinterpret_cast<uintptr_t>(&base);
}

int CheckStack() {
    if (StartStack == 0) return 0;
    char here = 0;
    // The stack grows downwards: the deeper the call, the smaller the address. The unsigned
    // difference converts to int modulo 2^32, so a frame above the base gives a negative depth.
    const int depth = static_cast<int>(StartStack - reinterpret_cast<uintptr_t>(&here));
    if (depth > Statistics.MaxStack) Statistics.MaxStack = depth;
    return depth;
}

void SendStatistics() {
    Statistics.CurrentStack = CheckStack();
    int32_t heap[4];
    GetMallocStatistics(heap);
    Statistics.CurrentHeap = heap[0];
    Statistics.MaxHeap = heap[1];
    Statistics.Reserved1 = heap[2];
    Statistics.Reserved2 = heap[3];
    const QueueStatisticsRec queue = GetQueueStatistics();
    Statistics.MaxQueueElems = queue.MaxElems;
    Statistics.PushNo = queue.PushNo;
    Statistics.PopNo = queue.PopNo;
    const int size = CreateStatisticsMessage(StatisticsMessage, Statistics);
    MsgSend(0, size, StatisticsMessage);
}

void RequestStatistics() {}

int CreateStatisticsMessage(unsigned char* buffer, const StatisticsRec& record) {
    int32_t image[STATISTICS_FIELD_COUNT];
    unsigned char* bytes = reinterpret_cast<unsigned char*>(image);
    for (const StatisticsField& f : STATISTICS_LAYOUT)
        std::memcpy(bytes + f.Offset, &(record.*f.Field), sizeof(int32_t));
    return CreateMsgStatistics(buffer, image);
}

StatisticsRec ReadStatisticsMessage(const unsigned char* message) {
    StatisticsRec record = {};
    for (const StatisticsField& f : STATISTICS_LAYOUT)
        record.*f.Field = ReadField<int32_t>(message, STATISTICS_RECORD_OFFSET + f.Offset);
    return record;
}

void PrintStatistics(const unsigned char* message) {
    const StatisticsRec s = ReadStatisticsMessage(message);
    dbprintf(stderr, "STATISTICS of #%d\n", GetMsgSource(message));
    dbprintf(stderr, "    WorkTime    %13s", Point1000(s.WorkTime));
    dbprintf(stderr, "    #Solutions       %8d\n", s.Solutions);
    dbprintf(stderr, "    SolvingTime %13s", Point1000(s.SolvingTime));
    dbprintf(stderr, "    SolutionTime     %8d\n", s.SolutionTime);
    dbprintf(stderr, "    MaxLoad          %8d", s.MaxLoad);
    dbprintf(stderr, "    MaxQueueElems    %8d\n", s.MaxQueueElems);
    dbprintf(stderr, "    PushNo           %8d", s.PushNo);
    dbprintf(stderr, "    PopNo            %8d\n", s.PopNo);
    dbprintf(stderr, "    MsgsToWest       %8d", s.MsgsToWest);
    dbprintf(stderr, "    MsgsQueuedToWest %8d\n", s.MsgsQueuedToWest);
    dbprintf(stderr, "    MsgsToEast       %8d", s.MsgsToEast);
    dbprintf(stderr, "    MsgsQueuedToEast %8d\n", s.MsgsQueuedToEast);
    dbprintf(stderr, "    MsgsToNorth      %8d", s.MsgsToNorth);
    dbprintf(stderr, "    MsgsQueuedToNor. %8d\n", s.MsgsQueuedToNorth);
    dbprintf(stderr, "    MsgsToSouth      %8d", s.MsgsToSouth);
    dbprintf(stderr, "    MsgsQueuedToSou. %8d\n", s.MsgsQueuedToSouth);
    dbprintf(stderr, "    MtLbRequest      %8d", s.MtLbRequest);
    dbprintf(stderr, "    MtLbInform       %8d\n", s.MtLbInform);
    dbprintf(stderr, "    Task to west     %8d", s.TaskToWest);
    dbprintf(stderr, "    Task to east     %8d\n", s.TaskToEast);
    dbprintf(stderr, "    Task to north    %8d", s.TaskToNorth);
    dbprintf(stderr, "    Task to south    %8d\n", s.TaskToSouth);
    dbprintf(stderr, "    Info to wst/east %8d", s.InfoToWestEast);
    dbprintf(stderr, "    Request to w/e   %8d\n", s.RequestToWestEast);
    dbprintf(stderr, "    Info from W      %8d", s.InfoFromW);
    dbprintf(stderr, "    Info from E      %8d\n", s.InfoFromE);
    dbprintf(stderr, "    Info from N      %8d", s.InfoFromN);
    dbprintf(stderr, "    Info from S      %8d\n", s.InfoFromS);
    dbprintf(stderr, "    Request from W   %8d", s.RequestFromW);
    dbprintf(stderr, "    Request from E   %8d\n", s.RequestFromE);
    dbprintf(stderr, "    Request from N   %8d", s.RequestFromN);
    dbprintf(stderr, "    Request from S   %8d\n", s.RequestFromS);
    dbprintf(stderr, "    RequestReply     %8d\n", s.RequestReply);
    dbprintf(stderr, "    MaxHeap          %8d", s.MaxHeap);
    dbprintf(stderr, "    MaxStack         %8d\n", s.MaxStack);
    dbprintf(stderr, "    CurrentHeap      %8d\n\n", s.CurrentHeap);
}

const char* Point1000(int n) {
    char digits[16];  // "-2147483648" and its terminator
    const int length = std::snprintf(digits, sizeof digits, "%d", n);
    // Written backwards from the end; a dot goes right of every character whose position from
    // the right is a positive multiple of 3. At most 11 characters and 3 dots: 15 bytes.
    int at = POINT1000_SIZE - 1;
    Point1000Text[at] = '\0';
    for (int position = 0; position < length; position++) {
        if (position > 0 && position % 3 == 0) Point1000Text[--at] = '.';
        Point1000Text[--at] = digits[length - 1 - position];
    }
    return Point1000Text + at;
}

void ResetStatistics() { Statistics = {}; }

}  // namespace zenkor

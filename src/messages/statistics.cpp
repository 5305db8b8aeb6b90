// The statistics record, the stack-depth check and the statistics table. The stack base is an
// address taken at start-up; depths are differences of addresses compared as integers, never
// pointer arithmetic between unrelated objects. The message buffer is static rather than a
// 1 MiB array on the stack.
#include "messages/statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "messages/message.h"
#include "messages/session.h"
#include "store/queue.h"

namespace zenkor {


void InitStatistics() {
    char base = 0;
    Messages->StartStack = reinterpret_cast<uintptr_t>(&base);
}

int CheckStack() {
    if (Messages->StartStack == 0) return 0;
    char here = 0;
    // The stack grows downwards: the deeper the call, the smaller the address. The unsigned
    // difference converts to int modulo 2^32, so a frame above the base gives a negative depth.
    const int depth = static_cast<int>(Messages->StartStack - reinterpret_cast<uintptr_t>(&here));
    if (depth > Messages->Statistics.MaxStack) Messages->Statistics.MaxStack = depth;
    return depth;
}

void SendStatistics() {
    Messages->Statistics.CurrentStack = CheckStack();
    int32_t heap[4];
    GetMallocStatistics(heap);
    Messages->Statistics.CurrentHeap = heap[0];
    Messages->Statistics.MaxHeap = heap[1];
    Messages->Statistics.Reserved1 = heap[2];
    Messages->Statistics.Reserved2 = heap[3];
    const QueueStatisticsRec queue = GetQueueStatistics();
    Messages->Statistics.MaxQueueElems = queue.MaxElems;
    Messages->Statistics.PushNo = queue.PushNo;
    Messages->Statistics.PopNo = queue.PopNo;
    const int size = CreateStatisticsMessage(Messages->StatisticsMessage, Messages->Statistics);
    MsgSend(0, size, Messages->StatisticsMessage);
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
    dbprintf(Base->Err, "STATISTICS of #%d\n", GetMsgSource(message));
    dbprintf(Base->Err, "    WorkTime    %13s", Point1000(s.WorkTime));
    dbprintf(Base->Err, "    #Solutions       %8d\n", s.Solutions);
    dbprintf(Base->Err, "    SolvingTime %13s", Point1000(s.SolvingTime));
    dbprintf(Base->Err, "    SolutionTime     %8d\n", s.SolutionTime);
    dbprintf(Base->Err, "    MaxLoad          %8d", s.MaxLoad);
    dbprintf(Base->Err, "    MaxQueueElems    %8d\n", s.MaxQueueElems);
    dbprintf(Base->Err, "    PushNo           %8d", s.PushNo);
    dbprintf(Base->Err, "    PopNo            %8d\n", s.PopNo);
    dbprintf(Base->Err, "    MsgsToWest       %8d", s.MsgsToWest);
    dbprintf(Base->Err, "    MsgsQueuedToWest %8d\n", s.MsgsQueuedToWest);
    dbprintf(Base->Err, "    MsgsToEast       %8d", s.MsgsToEast);
    dbprintf(Base->Err, "    MsgsQueuedToEast %8d\n", s.MsgsQueuedToEast);
    dbprintf(Base->Err, "    MsgsToNorth      %8d", s.MsgsToNorth);
    dbprintf(Base->Err, "    MsgsQueuedToNor. %8d\n", s.MsgsQueuedToNorth);
    dbprintf(Base->Err, "    MsgsToSouth      %8d", s.MsgsToSouth);
    dbprintf(Base->Err, "    MsgsQueuedToSou. %8d\n", s.MsgsQueuedToSouth);
    dbprintf(Base->Err, "    MtLbRequest      %8d", s.MtLbRequest);
    dbprintf(Base->Err, "    MtLbInform       %8d\n", s.MtLbInform);
    dbprintf(Base->Err, "    Task to west     %8d", s.TaskToWest);
    dbprintf(Base->Err, "    Task to east     %8d\n", s.TaskToEast);
    dbprintf(Base->Err, "    Task to north    %8d", s.TaskToNorth);
    dbprintf(Base->Err, "    Task to south    %8d\n", s.TaskToSouth);
    dbprintf(Base->Err, "    Info to wst/east %8d", s.InfoToWestEast);
    dbprintf(Base->Err, "    Request to w/e   %8d\n", s.RequestToWestEast);
    dbprintf(Base->Err, "    Info from W      %8d", s.InfoFromW);
    dbprintf(Base->Err, "    Info from E      %8d\n", s.InfoFromE);
    dbprintf(Base->Err, "    Info from N      %8d", s.InfoFromN);
    dbprintf(Base->Err, "    Info from S      %8d\n", s.InfoFromS);
    dbprintf(Base->Err, "    Request from W   %8d", s.RequestFromW);
    dbprintf(Base->Err, "    Request from E   %8d\n", s.RequestFromE);
    dbprintf(Base->Err, "    Request from N   %8d", s.RequestFromN);
    dbprintf(Base->Err, "    Request from S   %8d\n", s.RequestFromS);
    dbprintf(Base->Err, "    RequestReply     %8d\n", s.RequestReply);
    dbprintf(Base->Err, "    MaxHeap          %8d", s.MaxHeap);
    dbprintf(Base->Err, "    MaxStack         %8d\n", s.MaxStack);
    dbprintf(Base->Err, "    CurrentHeap      %8d\n\n", s.CurrentHeap);
}

const char* Point1000(int n) {
    char digits[16];  // "-2147483648" and its terminator
    // An int has at most 11 characters; the bound lets the compiler see the text fits.
    const int length = std::min(std::snprintf(digits, sizeof digits, "%d", n), 11);
    // Written backwards from the end; a dot goes right of every character whose position from
    // the right is a positive multiple of 3. At most 11 characters and 3 dots: 15 bytes.
    int at = POINT1000_SIZE - 1;
    Messages->Point1000Text[at] = '\0';
    for (int position = 0; position < length; position++) {
        if (position > 0 && position % 3 == 0) Messages->Point1000Text[--at] = '.';
        Messages->Point1000Text[--at] = digits[length - 1 - position];
    }
    return Messages->Point1000Text + at;
}

void ResetStatistics() { Messages->Statistics = {}; }

}  // namespace zenkor

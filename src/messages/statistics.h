// The statistics record of a solver process: counters of solutions, messages and tasks per
// direction of a processor mesh, load balancing, times, stack depth, heap and queue use. The
// record travels as an MT_STATISTICS message and prints as a two-column table. In a single
// process only the heap, stack, queue and solution-time fields are filled; the others belong to
// the distributed setting and stay 0. The byte image is fixed: 39 int32 fields, 4 bytes apart,
// in the order of the struct, written and read with memcpy through STATISTICS_LAYOUT only.
#pragma once

#include <cstdint>

#include "messages/fork.h"

namespace zenkor {

struct StatisticsRec {
    int32_t Solutions;          // offset 0
    int32_t MsgsToWest;
    int32_t MsgsToEast;
    int32_t MsgsToNorth;
    int32_t MsgsToSouth;
    int32_t MsgsQueuedToWest;   // 20
    int32_t MsgsQueuedToEast;
    int32_t MsgsQueuedToNorth;
    int32_t MsgsQueuedToSouth;
    int32_t MtLbRequest;        // 36
    int32_t MtLbInform;
    int32_t MaxLoad;
    int32_t TaskToEast;         // 48
    int32_t TaskToWest;
    int32_t TaskToNorth;
    int32_t TaskToSouth;
    int32_t InfoToWestEast;     // 64
    int32_t RequestToWestEast;
    int32_t InfoFromW;          // 72
    int32_t InfoFromE;
    int32_t InfoFromN;
    int32_t InfoFromS;
    int32_t RequestFromW;       // 88
    int32_t RequestFromE;
    int32_t RequestFromN;
    int32_t RequestFromS;
    int32_t RequestReply;       // 104
    int32_t WorkTime;
    int32_t SolvingTime;
    int32_t SolutionTime;       // 116: microseconds in SendValues, added up
    int32_t CurrentStack;       // 120: stack depth when the record was last sent (not printed)
    int32_t MaxStack;           // largest depth CheckStack has seen
    int32_t CurrentHeap;        // 128: memory watch, bytes in use
    int32_t MaxHeap;            // memory watch, peak
    int32_t Reserved1;          // 136: memory watch index 2 (always 0, not printed)
    int32_t Reserved2;          // 140: memory watch index 3 (always 0, not printed)
    int32_t MaxQueueElems;      // 144: formula queue MaxElems
    int32_t PushNo;             // formula queue
    int32_t PopNo;              // 152: formula queue
};


// Where each field lies in the 156-byte image behind the message header.
struct StatisticsField {
    int32_t StatisticsRec::*Field;
    int Offset;
};
constexpr int STATISTICS_FIELD_COUNT = 39;
constexpr StatisticsField STATISTICS_LAYOUT[STATISTICS_FIELD_COUNT] = {
    {&StatisticsRec::Solutions, 0},           {&StatisticsRec::MsgsToWest, 4},
    {&StatisticsRec::MsgsToEast, 8},          {&StatisticsRec::MsgsToNorth, 12},
    {&StatisticsRec::MsgsToSouth, 16},        {&StatisticsRec::MsgsQueuedToWest, 20},
    {&StatisticsRec::MsgsQueuedToEast, 24},   {&StatisticsRec::MsgsQueuedToNorth, 28},
    {&StatisticsRec::MsgsQueuedToSouth, 32},  {&StatisticsRec::MtLbRequest, 36},
    {&StatisticsRec::MtLbInform, 40},         {&StatisticsRec::MaxLoad, 44},
    {&StatisticsRec::TaskToEast, 48},         {&StatisticsRec::TaskToWest, 52},
    {&StatisticsRec::TaskToNorth, 56},        {&StatisticsRec::TaskToSouth, 60},
    {&StatisticsRec::InfoToWestEast, 64},     {&StatisticsRec::RequestToWestEast, 68},
    {&StatisticsRec::InfoFromW, 72},          {&StatisticsRec::InfoFromE, 76},
    {&StatisticsRec::InfoFromN, 80},          {&StatisticsRec::InfoFromS, 84},
    {&StatisticsRec::RequestFromW, 88},       {&StatisticsRec::RequestFromE, 92},
    {&StatisticsRec::RequestFromN, 96},       {&StatisticsRec::RequestFromS, 100},
    {&StatisticsRec::RequestReply, 104},      {&StatisticsRec::WorkTime, 108},
    {&StatisticsRec::SolvingTime, 112},       {&StatisticsRec::SolutionTime, 116},
    {&StatisticsRec::CurrentStack, 120},      {&StatisticsRec::MaxStack, 124},
    {&StatisticsRec::CurrentHeap, 128},       {&StatisticsRec::MaxHeap, 132},
    {&StatisticsRec::Reserved1, 136},         {&StatisticsRec::Reserved2, 140},
    {&StatisticsRec::MaxQueueElems, 144},     {&StatisticsRec::PushNo, 148},
    {&StatisticsRec::PopNo, 152},
};

// The layout is dense (field i at 4 * i), fills the record exactly and names every field once.
constexpr bool StatisticsLayoutIsSound() {
    for (int i = 0; i < STATISTICS_FIELD_COUNT; i++) {
        if (STATISTICS_LAYOUT[i].Offset != 4 * i) return false;
        for (int j = 0; j < i; j++)
            if (STATISTICS_LAYOUT[i].Field == STATISTICS_LAYOUT[j].Field) return false;
    }
    return true;
}
static_assert(StatisticsLayoutIsSound());
static_assert(4 * STATISTICS_FIELD_COUNT == STATISTICS_RECORD_SIZE);
static_assert(sizeof(StatisticsRec) == STATISTICS_RECORD_SIZE);

constexpr int POINT1000_SIZE = 20;  // the text of INT_MIN with its dots takes 14 + 1 bytes
static_assert(POINT1000_SIZE >= 15);

// Records the stack base for CheckStack: the address of a local variable of this call. Called
// once at start-up, near the top of the stack; the address is only compared, never used.
void InitStatistics();

// Every field 0, as at start-up (the stack base stays recorded).
void ResetStatistics();

// The stack depth in bytes below the base InitStatistics recorded; raises MaxStack to it.
// Returns 0, and changes nothing, while no base is recorded.
int CheckStack();

// Fills CurrentStack, the heap fields (memory watch) and the queue fields (formula queue) of
// Statistics, builds its MT_STATISTICS message and sends it to process 0 (which nothing
// receives in this process).
void SendStatistics();

// Would ask the other solver processes for their statistics; there are none here.
void RequestStatistics();

// The MT_STATISTICS message of a record: header and the 156-byte image. Returns its size, 168.
int CreateStatisticsMessage(unsigned char* buffer, const StatisticsRec& record);

// The record carried by an MT_STATISTICS message.
StatisticsRec ReadStatisticsMessage(const unsigned char* message);

// Prints the record of an MT_STATISTICS message as a two-column table on standard error
// (through dbprintf), headed by the sending process's number.
void PrintStatistics(const unsigned char* message);

// n in decimal with a "." between groups of three digits (1234567 -> "1.234.567"; the minus
// sign counts as a digit: -123 -> "-.123"). The text lives in a static buffer that the next
// call overwrites.
const char* Point1000(int n);

}  // namespace zenkor

// The state of one solver that the message layer keeps: the statistics, the formula that the
// receiver built last, and the buffers its packers write into. Reached through `Messages`,
// the layer's pointer to the record of the solver being run on this thread (see
// base/session.h).
#pragma once

#include <cstdint>

#include "base/session.h"
#include "messages/message_record.h"
#include "messages/statistics.h"

namespace zenkor {

struct MessagesSession {
    StatisticsRec Statistics = {};              // all 0 at start
    uintptr_t StartStack = 0;                   // the stack's base at start-up; 0: not recorded yet
    Formula* LastReceivedConstraint = nullptr;  // the formula ReceiveFormula built last
    char Point1000Text[POINT1000_SIZE] = {};
    // The packers' buffers, left uninitialised: only written as used.
    alignas(8) unsigned char StatisticsMessage[MSG_BUFFER_SIZE];
    alignas(8) unsigned char FormulaMessage[MSG_BUFFER_SIZE];
};

extern thread_local constinit MessagesSession* Messages ZENKOR_SESSION_POINTER;

}  // namespace zenkor

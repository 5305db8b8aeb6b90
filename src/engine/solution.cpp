// The best-solution store. Invariant: StoredMessageSize is 0 exactly while no solution is
// stored; otherwise StoredMessage holds an MT_SOLUTION message of that size whose rating is
// (StoredNVQuality, StoredQuality), and no solution offered since the last reset rated better.
#include "engine/solution.h"

#include <cstdio>
#include <cstdlib>

#include "base/exit.h"
#include "base/session.h"
#include "engine/session.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "shell/printformula.h"
#include "store/variable.h"

namespace zenkor {

namespace {


// (nvquality, quality) rates strictly better than the stored pair.
bool IsBetter(int64_t quality, int64_t nvquality) {
    return nvquality < Engine->StoredNVQuality ||
           (nvquality == Engine->StoredNVQuality && quality < Engine->StoredQuality);
}

}  // namespace

int CalculateQuality(int64_t* quality, int64_t* nvquality) {
    if (Base->State == 2) {
        *quality = -1;
        *nvquality = -1;
        return 0;
    }
    // Deviations count in whole units, with decimals too (the start value rounded to them);
    // they are at most 2^32 apart, so a sum over any number of variables that memory holds
    // stays far inside 64 bits.
    int64_t sum = 0;
    int64_t nvsum = 0;
    int counted = 0;
    // Without decimals the start values are whole already.
    const bool whole = Base->Zenkor.Decimals == 0;
    ForEachChangedVariable([&](const Variable* var) {
        if (var->NEval <= 0) return;
        const int start = whole ? static_cast<int>(var->StartValue) : RoundWholeUnits(var->StartValue);
        const int64_t deviation =
            std::llabs(static_cast<long long>(start) - RoundWholeUnits(var->Value));
        if (var->IsNewVal) {
            nvsum += deviation;
        } else {
            sum += deviation;
        }
        counted++;
    });
    *quality = sum;
    *nvquality = nvsum;
    return counted + 1;
}

void ResetSolution() {
    Engine->StoredQuality = NO_QUALITY;
    Engine->StoredNVQuality = NO_QUALITY;
    Engine->StoredPid = 0;
    Engine->StoredMessageSize = 0;
    Engine->StoredCount = 0;
    Engine->StoredValues.clear();
}

int64_t StoreSolution(int64_t quality, int64_t nvquality) {
    Engine->StoredCount++;
    if (Engine->StoredCount % 10 == 0)
        std::fprintf(Base->Out, "%d: %d solutions.\n", pid, Engine->StoredCount);
    if (quality == -1) return -1;
    if (IsBetter(quality, nvquality)) {
        Engine->StoredQuality = quality;
        Engine->StoredNVQuality = nvquality;
        // A bound that fits the room there is gives the room the exact size would.
        unsigned char* room = SnapshotRoom(
            Engine->StoredMessage,
            SolutionSnapshotSizeBound(SnapshotCapacity(Engine->StoredMessage)) + 1);
        Engine->StoredMessageSize =
            CreateMsgSolution(room, SnapshotCapacity(Engine->StoredMessage));
        // The message keeps values in single precision, enough for whole units; values with
        // decimals are kept beside it as they are.
        if (Base->Zenkor.Decimals > 0)
            SolutionValues(Engine->StoredValues);
        else
            Engine->StoredValues.clear();
        Engine->StoredPid = pid;
    }
    return quality;
}

int RestoreSolution() {
    if (Engine->StoredMessageSize == 0) return 0;
    ReceiveMsgSolution(SnapshotData(Engine->StoredMessage),
                       Engine->StoredValues.empty() ? nullptr : Engine->StoredValues.data());
    return 1;
}

void UpdateStoredQuality(int process, int64_t quality, int64_t nvquality) {
    if (quality == -1) return;
    if (IsBetter(quality, nvquality)) {
        Engine->StoredQuality = quality;
        Engine->StoredNVQuality = nvquality;
        Engine->StoredPid = process;
    }
}

void RequestStoredQuality(int* process, int64_t* quality, int64_t* nvquality) {
    *process = Engine->StoredPid;
    *quality = Engine->StoredQuality;
    *nvquality = Engine->StoredNVQuality;
}

void SendStoredSolution() {
    MsgSend(0, Engine->StoredMessageSize, SnapshotData(Engine->StoredMessage));
}

void PrintQuality(const unsigned char* /*message*/) {}

int GetStoredCount() { return Engine->StoredCount; }

}  // namespace zenkor

// The best-solution store. Invariant: StoredMessageSize is 0 exactly while no solution is
// stored; otherwise StoredMessage holds an MT_SOLUTION message of that size whose rating is
// (StoredNVQuality, StoredQuality), and no solution offered since the last reset rated better.
#include "engine/solution.h"

#include <cstdio>
#include <cstdlib>

#include "base/exit.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "shell/printformula.h"
#include "store/variable.h"

namespace zenkor {

namespace {

int64_t StoredQuality = NO_QUALITY;
int64_t StoredNVQuality = NO_QUALITY;
int StoredPid = 0;
int StoredMessageSize = 0;
int StoredCount = 0;
SnapshotBuffer StoredMessage;  // grows with the model
WatchVector<double> StoredValues;  // with decimals: the stored values, in the message's order

// (nvquality, quality) rates strictly better than the stored pair.
bool IsBetter(int64_t quality, int64_t nvquality) {
    return nvquality < StoredNVQuality ||
           (nvquality == StoredNVQuality && quality < StoredQuality);
}

}  // namespace

int CalculateQuality(int64_t* quality, int64_t* nvquality) {
    if (State == 2) {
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
    const bool whole = Zenkor.Decimals == 0;
    ForEachChangedVariable([&](const Variable* var) {
        if (var->NEval <= 0) return;
        const int start = whole ? static_cast<int>(var->StartValue) : RoundValue(var->StartValue);
        const int64_t deviation =
            std::llabs(static_cast<long long>(start) - RoundValue(var->Value));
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
    StoredQuality = NO_QUALITY;
    StoredNVQuality = NO_QUALITY;
    StoredPid = 0;
    StoredMessageSize = 0;
    StoredCount = 0;
    StoredValues.clear();
}

int64_t StoreSolution(int64_t quality, int64_t nvquality) {
    StoredCount++;
    if (StoredCount % 10 == 0) printf("%d: %d solutions.\n", pid, StoredCount);
    if (quality == -1) return -1;
    if (IsBetter(quality, nvquality)) {
        StoredQuality = quality;
        StoredNVQuality = nvquality;
        unsigned char* room = SnapshotRoom(StoredMessage, SolutionSnapshotSize() + 1);
        StoredMessageSize = CreateMsgSolution(room, SnapshotCapacity(StoredMessage));
        // The message keeps values in single precision, enough for whole units; values with
        // decimals are kept beside it as they are.
        if (Zenkor.Decimals > 0)
            SolutionValues(StoredValues);
        else
            StoredValues.clear();
        StoredPid = pid;
    }
    return quality;
}

int RestoreSolution() {
    if (StoredMessageSize == 0) return 0;
    ReceiveMsgSolution(SnapshotData(StoredMessage),
                       StoredValues.empty() ? nullptr : StoredValues.data());
    return 1;
}

void UpdateStoredQuality(int process, int64_t quality, int64_t nvquality) {
    if (quality == -1) return;
    if (IsBetter(quality, nvquality)) {
        StoredQuality = quality;
        StoredNVQuality = nvquality;
        StoredPid = process;
    }
}

void RequestStoredQuality(int* process, int64_t* quality, int64_t* nvquality) {
    *process = StoredPid;
    *quality = StoredQuality;
    *nvquality = StoredNVQuality;
}

void SendStoredSolution() { MsgSend(0, StoredMessageSize, SnapshotData(StoredMessage)); }

void PrintQuality(const unsigned char* /*message*/) {}

int GetStoredCount() { return StoredCount; }

}  // namespace zenkor

// The best-solution store. Invariant: StoredMessageSize is 0 exactly while no solution is
// stored; otherwise StoredMessage holds an MT_SOLUTION message of that size whose rating is
// (StoredNVQuality, StoredQuality), and no solution offered since the last reset rated better.
#include "engine/solution.h"

#include <climits>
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

int StoredQuality = NO_QUALITY;
int StoredNVQuality = NO_QUALITY;
int StoredPid = 0;
int StoredMessageSize = 0;
int StoredCount = 0;
SnapshotBuffer StoredMessage;  // grows with the model

// (nvquality, quality) rates strictly better than the stored pair.
bool IsBetter(int quality, int nvquality) {
    return nvquality < StoredNVQuality ||
           (nvquality == StoredNVQuality && quality < StoredQuality);
}

int ClampSum(long long sum) { return sum > INT_MAX ? INT_MAX : static_cast<int>(sum); }

}  // namespace

int CalculateQuality(int* quality, int* nvquality) {
    if (State == 2) {
        *quality = -1;
        *nvquality = -1;
        return 0;
    }
    // Sums in 64 bits: thousands of variables moved by millions would overflow an int.
    long long sum = 0;
    long long nvsum = 0;
    int counted = 0;
    for (Variable* var = Variables; var != nullptr; var = var->Next) {
        if (var->NEval <= 0) continue;
        long long deviation = std::llabs(static_cast<long long>(var->StartValue) -
                                         RoundValue(var->Value));
        if (var->IsNewVal) {
            nvsum += deviation;
        } else {
            sum += deviation;
        }
        counted++;
    }
    *quality = ClampSum(sum);
    *nvquality = ClampSum(nvsum);
    return counted + 1;
}

void ResetSolution() {
    StoredQuality = NO_QUALITY;
    StoredNVQuality = NO_QUALITY;
    StoredPid = 0;
    StoredMessageSize = 0;
    StoredCount = 0;
}

int StoreSolution(int quality, int nvquality) {
    StoredCount++;
    if (StoredCount % 10 == 0) printf("%d: %d solutions.\n", pid, StoredCount);
    if (quality == -1) return -1;
    if (IsBetter(quality, nvquality)) {
        StoredQuality = quality;
        StoredNVQuality = nvquality;
        unsigned char* room = SnapshotRoom(StoredMessage, SolutionSnapshotSize() + 1);
        StoredMessageSize = CreateMsgSolution(room, SnapshotCapacity(StoredMessage));
        StoredPid = pid;
    }
    return quality;
}

int RestoreSolution() {
    if (StoredMessageSize == 0) return 0;
    ReceiveMsgSolution(SnapshotData(StoredMessage));
    return 1;
}

void UpdateStoredQuality(int process, int quality, int nvquality) {
    if (quality == -1) return;
    if (IsBetter(quality, nvquality)) {
        StoredQuality = quality;
        StoredNVQuality = nvquality;
        StoredPid = process;
    }
}

void RequestStoredQuality(int* process, int* quality, int* nvquality) {
    *process = StoredPid;
    *quality = StoredQuality;
    *nvquality = StoredNVQuality;
}

void SendStoredSolution() { MsgSend(0, StoredMessageSize, SnapshotData(StoredMessage)); }

void PrintQuality(const unsigned char* /*message*/) {}

int GetStoredCount() { return StoredCount; }

}  // namespace zenkor

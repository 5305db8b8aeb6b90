// The best-solution store. Invariant: StoredMessageSize is 0 exactly while no solution is
// stored; otherwise StoredMessage holds an MT_SOLUTION message of that size whose rating is
// (StoredNVQuality, StoredQuality), and no solution offered since the last reset rated better.
// Within a search the message may be pending instead (StoredPending, StoredMessageSize a bound
// of its size): the variables still hold the values it is to be taken from, and it is written
// before they leave them, or never when the search ends on them.
#include "engine/solution.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "base/exit.h"
#include "base/session.h"
#include "engine/session.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "shell/printformula.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {

namespace {


// Writes a pending message from the values the variables hold.
void WritePendingMessage() {
    if (!Engine->StoredPending) return;
    Engine->StoredPending = false;
    Engine->StoredMessageSize = CreateMsgSolution(SnapshotData(Engine->StoredMessage),
                                                  SnapshotCapacity(Engine->StoredMessage));
}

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
    int64_t sums[2] = {0, 0};  // the others', the new values'
    int counted = 0;
    // Without decimals the start values are whole already.
    auto rate = [&](auto whole) {
        ForEachChangedVariable([&](const Variable* var) {
            if (var->NEval <= 0) return;
            const int start =
                whole ? static_cast<int>(var->StartValue) : RoundWholeUnits(var->StartValue);
            sums[var->IsNewVal != 0] +=
                std::llabs(static_cast<long long>(start) - RoundWholeUnits(var->Value));
            counted++;
        });
    };
    if (Base->Zenkor.Decimals == 0)
        rate(std::true_type{});
    else
        rate(std::false_type{});
    *quality = sums[0];
    *nvquality = sums[1];
    return counted + 1;
}

void ResetSolution() {
    Engine->StoredQuality = NO_QUALITY;
    Engine->StoredNVQuality = NO_QUALITY;
    Engine->StoredPid = 0;
    Engine->StoredMessageSize = 0;
    Engine->StoredCount = 0;
    Engine->StoredValues.clear();
    Engine->StoredIsCurrent = false;
    Engine->StoredPending = false;
}

int64_t StoreSolution(int64_t quality, int64_t nvquality) {
    Engine->StoredCount++;
    if (Engine->StoredCount % 10 == 0)
        std::fprintf(Base->Out, "%d: %d solutions.\n", pid, Engine->StoredCount);
    WritePendingMessage();  // the values are those of the last one stored, unchanged
    Engine->StoredIsCurrent = false;
    if (quality == -1) return -1;
    if (IsBetter(quality, nvquality)) {
        Engine->StoredQuality = quality;
        Engine->StoredNVQuality = nvquality;
        // A bound that fits the room there is gives the room the exact size would.
        const int bound = SolutionSnapshotSizeBound(SnapshotCapacity(Engine->StoredMessage));
        unsigned char* room = SnapshotRoom(Engine->StoredMessage, bound + 1);
        // Within a search in whole units, where the search writes the message only when it
        // leaves the branch, and mostly ends on it: then the message is not needed at all.
        if (Store->ChangedListOpen && Base->Zenkor.Decimals == 0) {
            Engine->StoredPending = true;
            Engine->StoredMessageSize = bound;
        } else {
            Engine->StoredMessageSize =
                CreateMsgSolution(room, SnapshotCapacity(Engine->StoredMessage));
        }
        // The message keeps values in single precision, enough for whole units; values with
        // decimals are kept beside it as they are.
        if (Base->Zenkor.Decimals > 0)
            SolutionValues(Engine->StoredValues);
        else
            Engine->StoredValues.clear();
        Engine->StoredPid = pid;
        Engine->StoredIsCurrent = true;
        Engine->StoredListLength = Store->ChangedList.size();
        Engine->StoredTimeMark = GetCurrentTimeMark();
    }
    return quality;
}

void LeaveStoredBranch() {
    WritePendingMessage();
    Engine->StoredIsCurrent = false;
}

bool StoredSolutionAtHand() {
    // What the write-back's fast path needs (every variable touched once the undo is done),
    // and what the solution's message holds without a lookup: whole units, nothing drifted,
    // the records taken from the changed list as it is now.
    return Engine->StoredIsCurrent && Engine->StoredMessageSize != 0 &&
           Base->Zenkor.Decimals == 0 && Store->DriftedVariables == 0 && Store->ChangedListOpen &&
           Store->VariableLogOpen && Engine->StoredListLength == Store->ChangedList.size() &&
           Engine->StoredTimeMark == GetCurrentTimeMark() &&
           (Store->AllTouched || MostVariablesChanged());
}

int RestoreSolution() {
    if (Engine->StoredMessageSize == 0) return 0;
    WritePendingMessage();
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
    WritePendingMessage();
    MsgSend(0, Engine->StoredMessageSize, SnapshotData(Engine->StoredMessage));
}

void PrintQuality(const unsigned char* /*message*/) {}

int GetStoredCount() { return Engine->StoredCount; }

}  // namespace zenkor

// The generic pointer queue: a ring in one heap block, doubled when it fills. The ring uses the
// slots 0 .. Capacity - 1 (an index reaching Capacity continues at 0); Count says how many are
// taken, so Head == Tail means empty or full and Count decides which.
#include "messages/genqueue.h"

#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {

namespace {

void** Slots(GenQueue* q) { return reinterpret_cast<void**>(q + 1); }

// Doubles the capacity; the queued pointers end up in order from slot 0 when they wrapped.
GenQueue* Grow(GenQueue* q) {
    const int32_t old_capacity = q->Capacity;
    q = static_cast<GenQueue*>(WatchRealloc(q, GenQueueBlockSize(2 * old_capacity)));
    q->Capacity = 2 * old_capacity;
    void** slot = Slots(q);
    // A read index standing at the old end means slot 0; in the doubled ring it would name a
    // slot of its own, so it is set back to 0 here.
    const int32_t head = q->Head == old_capacity ? 0 : q->Head;
    q->Head = head;
    if (q->Count > 0 && head + q->Count > old_capacity) {
        // Wrapped: the part from head to the old end comes first, then slots 0 .. rest - 1.
        const int32_t first = old_capacity - head;
        const int32_t rest = q->Count - first;
        void** ordered = static_cast<void**>(WatchMalloc(q->Count * sizeof(void*)));
        std::memcpy(ordered, slot + head, first * sizeof(void*));
        std::memcpy(ordered + first, slot, rest * sizeof(void*));
        std::memcpy(slot, ordered, q->Count * sizeof(void*));
        WatchFree(ordered);
        q->Head = 0;
        q->Tail = q->Count;
    }
    return q;
}

}  // namespace

GenQueue* QCreate() {
    auto* q = static_cast<GenQueue*>(WatchMalloc(GenQueueBlockSize(GENQUEUE_INITIAL_CAPACITY)));
    q->Head = 0;
    q->Tail = 0;
    q->Capacity = GENQUEUE_INITIAL_CAPACITY;
    q->Count = 0;
    std::memset(Slots(q), 0, (GENQUEUE_INITIAL_CAPACITY + 1) * sizeof(void*));
    return q;
}

GenQueue* QPush(GenQueue* q, void* p) {
    if (q->Count == q->Capacity || q->Tail + 1 == q->Head) q = Grow(q);
    if (q->Tail >= q->Capacity) q->Tail = 0;
    Slots(q)[q->Tail] = p;
    ++q->Tail;
    ++q->Count;
    return q;
}

void* QPop(GenQueue* q) {
    if (q->Count == 0) return nullptr;
    if (q->Head >= q->Capacity) q->Head = 0;
    void* p = Slots(q)[q->Head];
    ++q->Head;
    --q->Count;
    return p;
}

int QEmpty(const GenQueue* q) { return q->Count == 0 ? 1 : 0; }

void QFree(GenQueue* q) { WatchFree(q); }

}  // namespace zenkor

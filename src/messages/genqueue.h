// The generic queue: a growable first-in-first-out ring of pointers in one heap block. The block
// holds the four counters below followed by Capacity + 1 pointer slots; the ring uses the slots
// 0 .. Capacity - 1, and an index that reaches Capacity continues at 0. QPush may move the block,
// so callers go on with the queue it returns.
#pragma once

#include <cstdint>

namespace zenkor {

struct GenQueue {
    int32_t Head;      // next slot to read
    int32_t Tail;      // next slot to write
    int32_t Capacity;  // usable slots; 32 at creation, doubled when full
    int32_t Count;     // queued pointers
    // followed in the same block by Capacity + 1 slots of void*
};
static_assert(sizeof(GenQueue) == 16);

constexpr int32_t GENQUEUE_INITIAL_CAPACITY = 32;

// The block size for a capacity: 16 bytes of fields and capacity + 1 slots.
constexpr int GenQueueBlockSize(int32_t capacity) {
    return static_cast<int>(sizeof(GenQueue) + (capacity + 1) * sizeof(void*));
}

GenQueue* QCreate();                    // a new empty queue with capacity 32
GenQueue* QPush(GenQueue* q, void* p);  // appends p; returns the (possibly moved) queue
void* QPop(GenQueue* q);                // the oldest pointer, removed; null when empty
int QEmpty(const GenQueue* q);          // 1 when Count is 0, else 0
void QFree(GenQueue* q);                // releases the block

}  // namespace zenkor

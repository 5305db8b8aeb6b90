// The state of one solver that the base layer keeps: the settings, the solver state, the
// pending diagnostics, the memory counts and the streams its output goes to. Every layer keeps
// its part of a solver in a record of its own (`<layer>/session.h`) and reaches the record of
// the solver being run through a pointer of this thread: a library call sets the pointers of
// every layer to its solver's records on entry and puts the caller's back on return, so that
// solvers on different threads never share state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/settings.h"

// The pointers of the layers are read on every step of the solver: the initial-exec model
// makes each read one load from the thread's block, also in the shared library.
#define ZENKOR_SESSION_POINTER __attribute__((tls_model("initial-exec")))

namespace zenkor {

constexpr std::size_t DIAGNOSTICS_SIZE = 1u << 20;  // pending diagnostics kept in the record

// Where the pool chunks of a large model come from: regions of transparent huge pages, carved
// into slots of a chunk each (the memory watch counts a chunk alike wherever it lies).
struct ChunkArenas {
    char* Regions = nullptr;     // the newest region; each region's first slot links the one before
    char* Carve = nullptr;       // the newest region's slots not yet taken
    std::size_t CarveLeft = 0;   // their bytes
    void* FreeSlots = nullptr;   // slots given back, each holding the next one's address
    std::size_t HeapChunks = 0;  // chunks in use that came from the heap
    ChunkArenas() = default;
    ChunkArenas(const ChunkArenas&) = delete;
    ChunkArenas& operator=(const ChunkArenas&) = delete;
    ~ChunkArenas();  // unmaps the regions: the solver's pools have given every chunk back
};

struct BaseSession {
    Settings Zenkor;
    int32_t State = 0;  // SolverState
    // A solve is running (set by the solve driver), and an interrupt asked it to stop (from a
    // signal handler or another thread: lock-free atomics are safe from both).
    std::atomic<int> SolveRunning{0};
    std::atomic<int> SolveInterrupted{0};
    static_assert(std::atomic<int>::is_always_lock_free);

    // Where output goes: standard output and error in the program, the library's streams
    // otherwise.
    FILE* Out = nullptr;
    FILE* Err = nullptr;
    bool FlushEveryReply = true;  // flush after every reply (the interactive dialect)
    // A library call runs the session: the ends of a session come back to its entry point
    // instead of ending the process.
    bool Catching = false;

    // The diagnostics writer's pending text: in DiagnosticsText, or a larger watched block.
    char* Msg = DiagnosticsText;
    std::size_t MsgSize = DIAGNOSTICS_SIZE;
    std::size_t offset = 0;  // length of the pending text

    // The memory watch's counts, gross bytes.
    uint64_t BytesNow = 0;
    uint64_t BytesPeak = 0;
    ChunkArenas Arenas;

    char DiagnosticsText[DIAGNOSTICS_SIZE];  // left uninitialised: only written as used
};

extern thread_local constinit BaseSession* Base ZENKOR_SESSION_POINTER;

}  // namespace zenkor

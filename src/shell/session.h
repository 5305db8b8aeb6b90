// The state of one solver that the shell keeps: the line state of the reader, the dialect, the
// input sources of the scanner, the line editor, the clock and the block the solution lines
// are formatted in. Reached through `Shell`, the shell's pointer to the record of the solver
// being run on this thread (see base/session.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/session.h"
#include "shell/reader.h"

struct editline;
struct history;

namespace zenkor {

// Where the scanner reads from: a descriptor, or lines handed over in memory (Fd -1).
struct InputSource {
    int Fd = -1;
    char* Data = nullptr;  // watched block of Size bytes; one is kept for the terminator
    std::size_t Size = 0;
    std::size_t Pos = 0;        // start of the unscanned input
    std::size_t End = 0;        // end of the data read so far
    std::size_t Searched = 0;   // Data[Pos..Searched) holds no newline
    std::size_t Newline = 0;    // index of the next newline when NewlineKnown
    std::size_t LineStart = 0;  // start of the line being scanned
    bool NewlineKnown = false;
    bool AtEof = false;
};

struct LineEditor {
    struct editline* Editor = nullptr;  // null: line editing is off
    struct history* Lines = nullptr;
    char* HistoryPath = nullptr;  // null: no history file (HOME is unset or empty)
    const char* Prompt = "";
    bool SaveFailed = false;  // the warning about the history file has been given
};

constexpr std::size_t SOLUTION_BLOCK_SIZE = 1 << 16;
constexpr int MEMORY_SOURCE = -2;  // the Fd of a source of lines handed over in memory

// A variable the solution names, with its value, for a caller that takes the solution
// without text.
struct ValueChange {
    int32_t Quark;
    double Value;
};

struct ShellSession : ShellState {
    int ShowPrompt = 0;  // 1: interactive dialect (standard input is a terminal, no import runs)

    // The scanner's sources.
    InputSource Standard;  // the session's input
    InputSource Imported;  // the file of the running import
    InputSource* Current = &Standard;
    InputSource* YY_Standard_Buffer = nullptr;  // the session's source while an import runs
    int StandardShowPrompt = 0;                 // ShowPrompt saved during an import
    int Condition = 0;                          // the scanner's start condition

    LineEditor Edit;

    // A library call: the reply of its line is kept here instead of being written (KeepReply),
    // and the solution goes into Changes instead of its lines (when not null). Changes is the
    // caller's, outside the memory watch.
    bool KeepReply = false;
    int Reply = 0;
    std::vector<ValueChange>* Changes = nullptr;
    bool LinesBegun = false;  // the machine dialect is set up for lines handed over

    // The clock.
    uint32_t Secs = 0;          // seconds of the wall clock at the first GetTime, 0 until then
    uint32_t TimeoutTimer = 0;  // GetTime value at which the current timeout interval started

    // The solution lines are formatted here, off the stack; left uninitialised.
    std::size_t SolutionLength = 0;
    char SolutionBlock[SOLUTION_BLOCK_SIZE];
};

extern thread_local constinit ShellSession* Shell ZENKOR_SESSION_POINTER;

}  // namespace zenkor

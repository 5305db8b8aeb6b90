// Line editing on a terminal. When standard input and standard output are a terminal that
// echoes what is typed, the scanner reads standard input's lines through libedit: the arrow
// keys move in the line and through the history, Ctrl-L clears the screen, and the history is
// kept across sessions in $HOME/.zenkor_history. The editor then shows the prompt itself. In
// every other case (a file, a pipe, a terminal that does not echo, a build without libedit)
// standard input is read as it comes, and nothing here is used.
#pragma once

#include <cstddef>

namespace zenkor {

constexpr const char* HISTORY_FILE_NAME = ".zenkor_history";  // in the home folder
constexpr int HISTORY_LINES = 1000;                           // lines the history keeps

// Whether this build can edit lines (it was built with libedit).
bool LineEditingBuilt();

// Starts line editing when standard input and standard output are a terminal that echoes
// (an editor echoes what it reads, which a program driving a pseudo-terminal without echo
// would not expect); the editor shows `prompt` before every line. Loads the history file when
// HOME names a folder. Returns whether line editing is on.
bool StartLineEditing(const char* prompt);

// Whether line editing is on.
bool LineEditing();

// Reads one line through the editor: 1 with the line (its line end included, when it has one)
// in *text and *length, valid until the next call; 0 at the end of input; -1 when the terminal
// cannot be read. A line that holds more than blanks joins the history, and the history file
// is written again; when it cannot be, standard error says so once.
int ReadEditedLine(const char** text, std::size_t* length);

// Ends line editing and gives the terminal back as it was; nothing when it is off.
void StopLineEditing();

}  // namespace zenkor

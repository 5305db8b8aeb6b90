// Line editing on a terminal, through libedit when the build has it. The editor owns the
// terminal only while it reads a line: el_gets puts the terminal in its editing mode and gives
// it back in the mode it found before returning, so the solver always runs on a terminal in
// its ordinary mode. A signal that arrives while a line is being edited gives the terminal back
// first, then reaches the program's own handler (libedit's EL_SIGNAL). The history file is
// written after every line that joins it, so it is up to date however the program ends.
#include "shell/lineedit.h"

#ifdef ZENKOR_LINEEDIT
#include <histedit.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "shell/session.h"
#endif

namespace zenkor {

#ifdef ZENKOR_LINEEDIT

namespace {

// Standard input and output are one terminal's, and it echoes what is typed.
bool EchoingTerminal() {
    struct termios mode;
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0 &&
           (mode.c_lflag & ECHO) != 0;
}


char* PromptText(EditLine*) { return const_cast<char*>(Shell->Edit.Prompt); }

// Ctrl-D on an empty line ends the input, and writes nothing: libedit's own binding would
// echo "^D" before the end lines. On a line with text it deletes the character under the
// cursor.
unsigned char EndOrDeleteNext(EditLine* editor, int) {
    const LineInfo* line = el_line(editor);
    if (line->buffer == line->lastchar) return CC_EOF;
    if (line->cursor == line->lastchar) return CC_NORM;
    el_cursor(editor, 1);
    el_deletestr(editor, 1);
    return CC_REFRESH;
}

// Home, End and Delete as terminals send them, also where TERM names another terminal (as
// under screen and tmux); the arrow keys libedit binds itself.
constexpr const char* KEY_BINDINGS[][2] = {
    {"\\e[1~", "ed-move-to-beg"}, {"\\e[H", "ed-move-to-beg"}, {"\\eOH", "ed-move-to-beg"},
    {"\\e[4~", "ed-move-to-end"}, {"\\e[F", "ed-move-to-end"}, {"\\eOF", "ed-move-to-end"},
    {"\\e[3~", "ed-delete-next-char"},
};

// $HOME/.zenkor_history in a watched block, or null without a home folder.
char* HistoryPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return nullptr;
    const std::size_t size = std::strlen(home) + 1 + std::strlen(HISTORY_FILE_NAME) + 1;
    char* path = static_cast<char*>(WatchMalloc(size));
    std::snprintf(path, size, "%s/%s", home, HISTORY_FILE_NAME);
    return path;
}

bool OnlyBlanks(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; i++)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
    return true;
}

// The line without its line end joins the history (a repeat of the last line does not), and
// the file is written anew.
void RememberLine(const char* text, std::size_t length) {
    if (OnlyBlanks(text, length)) return;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) length--;
    char* line = static_cast<char*>(WatchMalloc(length + 1));
    std::memcpy(line, text, length);
    line[length] = '\0';
    HistEvent event;
    history(Shell->Edit.Lines, &event, H_ENTER, line);
    WatchFree(line);
    if (Shell->Edit.HistoryPath == nullptr) return;
    errno = 0;
    if (history(Shell->Edit.Lines, &event, H_SAVE, Shell->Edit.HistoryPath) >= 0 ||
        Shell->Edit.SaveFailed)
        return;
    const int reason = errno;
    Shell->Edit.SaveFailed = true;
    dbprintf(Base->Err, "Warning: the history cannot be written to %s: %s\n",
             Shell->Edit.HistoryPath, reason != 0 ? std::strerror(reason) : "write error");
}

}  // namespace

bool LineEditingBuilt() { return true; }

bool StartLineEditing(const char* prompt) {
    if (Shell->Edit.Editor != nullptr) return true;
    if (!EchoingTerminal()) return false;
    // The editor reads characters as the terminal's locale encodes them; numbers are still
    // written and read in the C locale's way, which LC_CTYPE does not touch.
    std::setlocale(LC_CTYPE, "");
    Shell->Edit.Editor = el_init("zenkor", stdin, stdout, stderr);
    if (Shell->Edit.Editor == nullptr) return false;
    Shell->Edit.Prompt = prompt;
    Shell->Edit.Lines = history_init();
    HistEvent event;
    history(Shell->Edit.Lines, &event, H_SETSIZE, HISTORY_LINES);
    history(Shell->Edit.Lines, &event, H_SETUNIQUE, 1);
    el_set(Shell->Edit.Editor, EL_EDITOR, "emacs");
    el_set(Shell->Edit.Editor, EL_SIGNAL, 1);
    el_set(Shell->Edit.Editor, EL_PROMPT, PromptText);
    el_set(Shell->Edit.Editor, EL_HIST, history, Shell->Edit.Lines);
    el_set(Shell->Edit.Editor, EL_BIND, "^L", "ed-clear-screen", nullptr);
    // The wide form keeps the two texts as they are given; the narrow one copies them and
    // never gives the copies back.
    el_wset(Shell->Edit.Editor, EL_ADDFN, L"zenkor-end-or-delete",
            L"End of input, or delete the next character", EndOrDeleteNext);
    el_set(Shell->Edit.Editor, EL_BIND, "^D", "zenkor-end-or-delete", nullptr);
    for (const auto& binding : KEY_BINDINGS)
        el_set(Shell->Edit.Editor, EL_BIND, binding[0], binding[1], nullptr);
    el_source(Shell->Edit.Editor, nullptr);  // the user's ~/.editrc, as libedit programs read it
    Shell->Edit.HistoryPath = HistoryPath();
    Shell->Edit.SaveFailed = false;
    if (Shell->Edit.HistoryPath != nullptr)
        history(Shell->Edit.Lines, &event, H_LOAD, Shell->Edit.HistoryPath);
    return true;
}

bool LineEditing() { return Shell->Edit.Editor != nullptr; }

int ReadEditedLine(const char** text, std::size_t* length) {
    for (;;) {
        int count = 0;
        errno = 0;
        // The terminal goes into the editor's mode before the prompt is shown: libedit would
        // write the prompt first, and keys typed in between would reach a terminal that still
        // echoes them itself and turns Ctrl-D into a stray byte.
        el_set(Shell->Edit.Editor, EL_PREP_TERM, 1);
        const char* line = el_gets(Shell->Edit.Editor, &count);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (line == nullptr || count == 0) return 0;
        RememberLine(line, static_cast<std::size_t>(count));
        *text = line;
        *length = static_cast<std::size_t>(count);
        return 1;
    }
}

void StopLineEditing() {
    if (Shell->Edit.Editor == nullptr) return;
    el_end(Shell->Edit.Editor);
    history_end(Shell->Edit.Lines);
    WatchFree(Shell->Edit.HistoryPath);
    Shell->Edit = LineEditor{};
}

#else  // a build without libedit: standard input is always read as it comes

bool LineEditingBuilt() { return false; }
bool StartLineEditing(const char*) { return false; }
bool LineEditing() { return false; }
int ReadEditedLine(const char**, std::size_t*) { return 0; }
void StopLineEditing() {}

#endif

}  // namespace zenkor

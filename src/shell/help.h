// The help command: "help" lists the commands and the syntax of formulas, "help <command>"
// (any number of words) tells more of each command named. The text goes to standard output in
// both dialects; in the machine dialect the line's reply follows it.
#pragma once

namespace zenkor {

// Writes the help for the words after "help" (`topics`, the rest of the line; blanks separate
// words, and none asks for the overview). 0 when every word names a topic; -1 when one does
// not, after "No help on '<word>'" on standard error for each such word.
int ShowHelp(const char* topics);

// Whether `word` (exactly) names a topic of the help, as ShowHelp takes it.
bool IsHelpTopic(const char* word);

}  // namespace zenkor

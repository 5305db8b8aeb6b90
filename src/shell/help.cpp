// The help texts: an overview of the commands and of the formula syntax, and a paragraph for
// each command. No line of a text begins with "$" or "~", so that a driving program that reads
// up to the reply, or takes the lines that begin with "~", is not misled by it.
#include "shell/help.h"

#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/session.h"

namespace zenkor {

namespace {

// Answers requests for help from two fixed stores of text: one overview string and a table of
// topics, each with the words that ask for it and its paragraph. ShowHelp cuts the rest of the
// command line into words at blanks and hands each one, as a pointer and a length, to FindTopic,
// which tries the word lists of the table through ListHolds. A topic that is found is written to
// Base->Out, while an unknown word is reported on Base->Err and turns the result into -1.
// IsHelpTopic asks the same lookup without writing, so the two agree on what counts as a topic.
// The texts are constants and nothing is kept between calls; only the streams in Base must be set
// before ShowHelp runs.
constexpr const char* OVERVIEW =
    "Commands, one a line (\"help add\" tells more of add, and so on):\n"
    "  add 1 a.v 2 b.v = 10      add a formula; add5 gives it weight 5 (0 to 10)\n"
    "  add| 1 a.v = 4            an alternative of the formula added last\n"
    "  new a.v b.v               announce the variables that val sets\n"
    "  val 3 4                   give them values and solve\n"
    "  set a.v 5                 set a variable without solving\n"
    "  set epsilon 0.01          change a setting (\"help set\" lists them)\n"
    "  weight epsilon 0.01       change a setting without a new pre-solve\n"
    "  del 3, del a.v            delete formula 3, or a variable no formula uses\n"
    "  purge                     delete every variable that no formula uses\n"
    "  hide a.v, unhide a.v      leave a variable out of listings, or show it again\n"
    "  rmode points radius       the ways the next R= formula may be satisfied\n"
    "  listvalues                the values and bounds of the variables\n"
    "  listformulas              the formulas, as the commands that add them\n"
    "  list                      the whole constraint set\n"
    "  status                    the settings, the memory, the number of formulas\n"
    "  ana 3 4                   the constraint graph analysis\n"
    "  why                       the formulas behind a contradiction\n"
    "  import file.zk            read commands from a file\n"
    "  # text                    a comment, at the start of a line only\n"
    "  help, help add            this text, or more of one command\n"
    "  exit, quit                end the program\n"
    "Formulas, after add (\"help formulas\" tells more):\n"
    "  1 a.r -1 a.l = 30         linear: a coefficient before every variable, the\n"
    "                            operator (= >= <= L=), a number on the right\n"
    "  p P= q, p P= 3 4          point equality: a name without a dot is a point\n"
    "  p R= 20 q                 distance: 20 apart (a number or a variable)\n"
    "  w.v h.v = area.v          product (with =: a change goes to area.v first)\n"
    "  m.v =Max a.v b.v          maximum: m.v is the largest of the others\n"
    "  fix: a.v                  a formula that always holds\n";

// One entry of the topic table. Several words may share a paragraph, so "help epsilon" and "help
// set" both write the text of set.
struct HelpTopic {
    // Matched byte by byte, so case counts. Only the space character separates words here, not a
    // tab, and a list split over two string literals needs a space at the seam, or its
    // neighbouring words would merge into one.
    const char* Words;  // the words that ask for it, separated by blanks
    // Written with fputs, which adds no line end and reads no format: the text must end in its own
    // "\n", and a percent sign in it needs no doubling.
    const char* Text;
};

// Searched from the top, and the first entry that holds the word wins. No word stands in two
// entries, so their order does not affect the result; a word added to a second entry would never
// reach that one.
constexpr HelpTopic TOPICS[] = {
    {"add add|",
     "add c1 x1.v c2 x2.v ... op d          (and add<n>, add|)\n"
     "  Adds a formula. \"add\" gives it weight 0, \"add7\" weight 7 (at most 10;\n"
     "  formulas of higher weight are satisfied first), and \"add|\" makes it an\n"
     "  alternative of the formula added last, which then holds when one of its\n"
     "  alternatives holds. Terms are numbers, variables (a name with a dot) and\n"
     "  points (a name without a dot: p stands for p.x and p.y); the operator is\n"
     "  one of = >= <= L= P= R= =Max fix: (\"help formulas\" shows each kind).\n"
     "  In a linear formula every variable needs its coefficient:\n"
     "    add 1 w.v = 3             w.v is 3\n"
     "    add 1 a.r -1 a.l = 30     a.r - a.l is 30\n"
     "  The formula is checked at the end of its line and solved by the next new\n"
     "  and val. Replies its number; -1 when it is refused, -2 when it always\n"
     "  holds and is dropped.\n"},
    {"formulas",
     "Formulas, written after add:\n"
     "  1 a.v 2 b.v = 10     linear: coefficient and variable pairs, the operator,\n"
     "                       a number; = >= <= (> and < are read as >= and <=),\n"
     "                       and L=, an equation that spreads its repairs\n"
     "  p P= q               point equality: p equals q; p P= 3 4 puts p at (3, 4)\n"
     "  p R= 20 q            distance: p and q are 20 apart; the radius may be a\n"
     "                       variable\n"
     "  w.v h.v = a.v        product: w.v times h.v is a.v (or a number); with =:\n"
     "                       a change goes to a.v first\n"
     "  m.v =Max a.v b.v     maximum: m.v is the largest of a.v, b.v, ...\n"
     "  fix: a.v             a formula that always holds\n"
     "  A name without a dot is a point, the two variables p.x and p.y. Numbers\n"
     "  are decimal, without exponent; a - or + before a number gives its sign.\n"},
    {"new",
     "new a.v b.v ...\n"
     "  Announces the variables that the next val gives values. When formulas were\n"
     "  added or deleted (or set was used) since the last solve, it first runs the\n"
     "  pre-solve, which writes the values twice. Replies 0, or -1 when the\n"
     "  formulas contradict each other (why then names the formulas behind it).\n"},
    {"val",
     "val 3 4 ...\n"
     "  Gives the variables that new announced their values, in the same order; a\n"
     "  value outside a variable's bounds is clamped to them. After the last one\n"
     "  the solver runs and writes each changed value as a line \"~name value\",\n"
     "  then \"end\". Replies 0 when a solution was found, -1 when none was.\n"},
    {"set allowcycles trace verbose epsilon timeout searchtime printtimes showhidden "
     "decimals simultaneous",
     "set a.v 5 ...,  set <setting> <value>\n"
     "  Sets variables without solving (a value must lie within the variable's\n"
     "  bounds), or changes a setting (the sign of its value is ignored):\n"
     "    allowcycles 0        a variable may not change more often than there are\n"
     "                         formulas while one is solved (1, the default: it may)\n"
     "    trace 1, verbose 1   the solver's trace (0: off)\n"
     "    epsilon 0.005        changes up to it do not count\n"
     "    timeout 2            seconds a branch may take (0: no limit)\n"
     "    searchtime 2.5       seconds a whole search may take (0: no limit)\n"
     "    printtimes 1         print the solve times\n"
     "    showhidden 1         show hidden variables in the listings\n"
     "    decimals 3           results with 3 decimals (0 to 9)\n"
     "    simultaneous 0       no solving of cycles of formulas at once\n"
     "  The next new runs the pre-solve. Replies 0.\n"},
    {"weight",
     "weight <setting> <value>\n"
     "  Changes a setting as set does, without asking for a new pre-solve.\n"
     "  Replies 0.\n"},
    {"del",
     "del 3 ...,  del a.v ...\n"
     "  Deletes formulas by number, and by name variables that no formula uses;\n"
     "  the variables that only a deleted formula used go with it (not with -p).\n"
     "  The next new derives all bounds afresh. Replies 0, or -1 when there is no\n"
     "  such formula or the variable is still used.\n"},
    {"purge",
     "purge\n"
     "  Deletes every variable that no formula uses. Another command may follow\n"
     "  on the same line. Replies 0.\n"},
    {"hide unhide",
     "hide a.v ...,  unhide a.v ...\n"
     "  Leaves variables out of the solution lines and the value listing, or\n"
     "  shows them again. Replies 0.\n"},
    {"rmode points radius wobbel",
     "rmode points radius wobbel\n"
     "  The ways the next distance formula (R=) may be satisfied: move one of its\n"
     "  points, change its radius (when that is a variable), or nudge a point by\n"
     "  up to 1 first. Without rmode it may use points and radius. Replies 0.\n"},
    {"listvalues",
     "listvalues\n"
     "  Writes every shown variable with its value and bounds. Replies 0.\n"},
    {"listformulas",
     "listformulas\n"
     "  Writes every formula as the command that adds it again. Replies 0.\n"},
    {"list",
     "list\n"
     "  Writes the whole constraint set: every formula, and the variables with\n"
     "  the formulas that use them. Replies 0.\n"},
    {"status",
     "status\n"
     "  Writes the settings, the memory in use and the number of formulas.\n"
     "  Replies 0.\n"},
    {"ana",
     "ana a b\n"
     "  Splits the constraint graph into two clusters grown from the formulas a\n"
     "  and b, and writes their formula numbers. Replies 0.\n"},
    {"why",
     "why\n"
     "  When new found the formulas contradictory, or without a common solution,\n"
     "  names formulas behind it, every one of them needed, one a line. Replies\n"
     "  their number; 0 when the formulas do not contradict each other.\n"},
    {"import",
     "import file\n"
     "  Reads commands from the file, in the machine dialect, then goes on with\n"
     "  the next line. Imports do not nest. Replies 0.\n"},
    {"#",
     "# text\n"
     "  A comment: the line is skipped. '#' starts a comment only at the start of\n"
     "  a line. Replies 0, as an empty line does.\n"},
    {"exit quit",
     "exit, quit\n"
     "  Ends the program. exit must end its line; quit may be followed by\n"
     "  anything.\n"},
    {"help",
     "help, help <command> ...\n"
     "  Lists the commands and the syntax of formulas, or tells more of each\n"
     "  command named (\"help formulas\": the kinds of formula). Replies 0, or -1\n"
     "  for a word it has no help on.\n"},
};

// The terminating '\0' is not a blank, so the loops that skip blanks stop at the end of the
// string. '\r' and '\n' are, so a line end left on the input does not become part of a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the blank-separated list `words` holds the word text[0..length).
bool ListHolds(const char* words, const char* text, std::size_t length) {
    // Each turn starts at a word of the list and moves past it and the blanks behind it, so the
    // loop ends at the terminator.
    for (const char* p = words; *p != '\0';) {
        // The length up to the next space, or up to the end of the string for the last word.
        std::size_t n = std::strcspn(p, " ");
        // The lengths must be equal before the bytes are compared; otherwise "add" would match the
        // start of "add|", and "list" that of "listvalues". The length also bounds the comparison,
        // as `text` need not end after the word.
        if (n == length && std::strncmp(p, text, length) == 0) return true;
        p += n;
        while (*p == ' ') p++;
    }
    return false;
}

// The topic of a word; "add" followed by a weight is add's. Null when there is none.
const HelpTopic* FindTopic(const char* text, std::size_t length) {
    // Counting starts behind the three letters of "add". For a word of three bytes or fewer the
    // loop does not run, so nothing past the word is read.
    std::size_t digits = 3;
    while (digits < length && text[digits] >= '0' && text[digits] <= '9') digits++;
    // Cuts the word to "add" only when digits fill all the rest: "add7" has digits == length == 4
    // and is looked up as "add". "add7x" stops at 4 of 5 and "add|" at 3 of 4, so both are looked
    // up whole; the first finds nothing, the second its own word in the table.
    if (length > 3 && digits == length && std::strncmp(text, "add", 3) == 0) length = 3;
    // Taken by reference, since the address is returned: it must be that of the table's entry,
    // which outlives the call, not of a loop copy.
    for (const HelpTopic& topic : TOPICS)
        if (ListHolds(topic.Words, text, length)) return &topic;
    return nullptr;
}

}  // namespace

// The whole string is taken as one word, without trimming: "add7" is a topic, but "add " or "add
// val" is not, because no list word contains a blank. `word` must not be null.
bool IsHelpTopic(const char* word) { return FindTopic(word, std::strlen(word)) != nullptr; }

// Handles the words from left to right and does not stop at an unknown one. For "add7 foo val" it
// writes the paragraph of add, reports foo, writes the paragraph of val and returns -1. A word
// given twice has its text written twice.
int ShowHelp(const char* topics) {
    const char* p = topics;
    while (IsBlank(*p)) p++;
    // Tested after the leading blanks are skipped, so a rest of the line made of blanks alone also
    // gets the overview. Without this case the loop below would not run and nothing would be
    // written.
    if (*p == '\0') {
        std::fputs(OVERVIEW, Base->Out);
        return 0;
    }
    int result = 0;
    // At the start of each turn `p` stands on a byte that is not blank, so every word has at least
    // one byte and the loop advances. The blanks skipped before the loop and at the end of each
    // turn keep this so.
    while (*p != '\0') {
        // Points into the caller's string, which is neither copied nor changed; the word has no
        // terminator of its own, so its length goes with it from here on.
        const char* word = p;
        while (*p != '\0' && !IsBlank(*p)) p++;
        const std::size_t length = static_cast<std::size_t>(p - word);
        if (const HelpTopic* topic = FindTopic(word, length)) {
            std::fputs(topic->Text, Base->Out);
        } else {
            // A word of any length is named with at most 40 of its bytes.
            dbprintf(Base->Err, "No help on '%.*s%s': help lists the commands.\n",
                     static_cast<int>(length < 40 ? length : 40), word, length > 40 ? "..." : "");
            // Stays -1 once set, even when later words are found.
            result = -1;
        }
        while (IsBlank(*p)) p++;
    }
    return result;
}

}  // namespace zenkor

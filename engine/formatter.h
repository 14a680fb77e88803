// engine/formatter.h - the formatter record, the indentation stack and the pass.
// format_stream re-indents one source stream into another; format_statement is
// the recursive indenter of statements and brace blocks that drives the engine.
// Every engine function works on the formatter record its caller passes, so
// that any number of passes may run at once, each in its own record.
#ifndef ENGINE_FORMATTER_H
#define ENGINE_FORMATTER_H

#include <cstddef>

#include "platform/dos_stream.h"

enum {
    LEVEL_BLOCK = 1,    // the file level, a brace block or a keyword body
    LEVEL_PAREN = 2,    // an open parenthesis
    LEVEL_BRACKET = 3,  // an open square bracket
};

enum {
    WORD_MAX = 64,      // longest word held in word_buf
    STACK_STEP = 8,     // first room and growth of both stacks
    NESTING_MAX = 1000, // deepest nesting formatted: statements, levels, conditionals
    // An indentation taken from a column saturates here, on lines of two
    // thousand million columns: a step or a comment shift (at most 32767) added
    // to it then still fits an int.
    COL_MAX = 0x7FFFFFFF - 0x10000,
    LABEL_GAP_MAX = 16, // blanks looked past between a label's word and its colon
};

// Columns are counted in 64 bits, which no text reaches the end of, so that the
// reader and the writer move them with plain additions.
typedef long long column;

// The indentation for column c: c, saturated at COL_MAX (and at -COL_MAX).
inline int indent_at(column c) {
    return c > COL_MAX ? COL_MAX : c < -COL_MAX ? -COL_MAX : (int)c;
}

// The messages of a pass, as the sink receives them.
enum engine_message_code {
    EMSG_NON_MATCHING = 1,       // a bracket or brace closes nothing or the wrong one; line
    EMSG_MISSING_CLOSERS = 2,    // brackets or braces still open at the end; no line
    EMSG_NON_MATCHING_COND = 3,  // #else, #elif or #endif without its #if; line
    EMSG_MISSING_ENDIF = 4,      // conditionals still open at the end; no line
    EMSG_TOO_DEEP = 5,           // nesting past NESTING_MAX; line; the pass stops
    EMSG_NO_MEMORY = 6,          // an allocation failed; line; the pass stops
    EMSG_COUNT                   // one past the last code
};

// Layout rules beyond the default layout, as bits of opt_style.
enum {
    STYLE_FLAT_NAMESPACES = 1,  // namespace and extern "C" blocks add no level
    STYLE_FLAT_ELSE_IF = 2,     // an if right after else on its line stays at the else's level
    STYLE_OUTDENT_ACCESS = 4,   // public, protected and private labels one step left
    STYLE_LABELS_LEFT = 8,      // goto labels in column 0
    STYLE_GNU_BRACES = 16,      // the brace block of a keyword body one step right of it
    STYLE_TEMPLATE_BODIES = 32, // a declaration on the lines after its template head one step in
    STYLE_KEEP_BLANKS = 64,     // a line indented with blanks alone gets blanks alone
    STYLE_FILE_STEP = 128,      // the first line inside a block of the file level sets the step
    STYLE_CASE_IN = 256,        // case labels one step inside the switch's braces
    // The rules that need to know how the statement in hand began.
    STYLE_LEAD_RULES =
        STYLE_FLAT_NAMESPACES | STYLE_OUTDENT_ACCESS | STYLE_LABELS_LEFT | STYLE_TEMPLATE_BODIES,
};

// Lines first to last (counted from 1, both included) of a text.
struct engine_range {
    long long first;  // first line of the range
    long long last;   // its last line, at least first
};

// The options a pass formats with; the caller fills them, format_stream copies them.
struct engine_options {
    int opt_indent_step;      // columns per indentation level
    int opt_indent_comments;  // re-indent comment continuation lines
    int opt_comment_indent;   // their shift from the comment's first line
    int opt_tab_size;         // columns per tab stop, 1 to 8
    int opt_use_tabs;         // indentation written with tabs
    int opt_bulk;             // BULK_ way plain runs are found; the output is the same for each
    int opt_style;            // STYLE_ bits
    int opt_bracket_step;     // a bracket that ends its line: its continuation lines this
                              // many columns right of the holding line; 0 aligns after it
    int opt_statement_step;   // a statement's continuation lines in a code block this many
                              // columns right of its first line; 0 keeps them at its column
    // With ranges, only the lines inside them get their new leading whitespace;
    // every other line keeps its own. The caller keeps the ranges for the pass.
    const engine_range* opt_ranges;  // ascending, apart (a range's first line
                                     // past the last line before it); null for none
    int opt_range_count;             // entries at opt_ranges; 0: every line re-indented
};

// How the statement in hand began, as far as the style rules care.
enum {
    LEAD_NONE = 0,       // nothing of the statement yet: a label or a namespace may come
    LEAD_OTHER = 1,      // anything else
    LEAD_INLINE = 2,     // the word inline: a namespace may follow
    LEAD_EXTERN = 3,     // the word extern: a linkage string may follow
    LEAD_LINKAGE = 4,    // extern and a string literal: a brace opens a linkage block
    LEAD_NAMESPACE = 5,  // the word namespace: the next brace opens its block
};

// The defaults: step 4, tabs of 8 used, comments re-indented 3 columns in, no
// style rule.
engine_options default_engine_options();

// Receives each message of a pass as it arises: the EMSG_ code and the input
// line it names (0 for the messages without a line). Called from the pass, so
// it must not touch the formatter.
typedef void (*message_sink)(void* sink_data, int msg, long long line);

// Marks of a level, for the layout options.
enum {
    MARK_HUNG = 1,         // a bracket that ended its line: its lines stand from the holding line
    MARK_CODE = 2,         // a function or keyword body, or a block inside one
    MARK_SWITCH = 4,       // the braces of a switch with its labels one step in
};

struct indent_entry {
    int column;  // indentation column of the lines inside this level
    int kind;    // LEVEL_BLOCK, LEVEL_PAREN or LEVEL_BRACKET
    int marks;   // MARK_ bits
};

struct cond_entry {
    indent_entry* saved_levels;  // owned copy of indent_stack[0..saved_depth]; null when closed
    int saved_depth;             // indent_depth at the #if
    long long serial;            // the how-manieth #if of the pass this is
};

// A bracket run in progress; the runs in progress form a chain, innermost first.
struct run_mark {
    int base;             // indent_depth where the run began
    long long opens;      // cond_opens when it began
    run_mark* outer;      // the run it is nested in, or null
};

struct formatter {
    engine_options opt;          // options of this pass, copied in by format_stream
    message_sink sink;           // receives the messages; null drops them
    void* sink_data;             // handed to sink with every message
    dos_stream* in_file;         // source text being read
    dos_stream* out_file;        // formatted text being written
    int cur_ch;                  // lookahead: the next character to handle, 0..255
    int prev_ch;                 // the character consumed by the last advance
    int at_eof;                  // end of input reached; cur_ch then reads as a blank
    column in_col;               // input column of cur_ch, tabs expanded
    long long line_no;           // input line of cur_ch, from 1
    int line_start;              // a newline was written, its line's indentation is pending
    column out_col;              // output column of the writer
    int line_indent;             // indentation written in front of the current output line
    int line_blanks;             // the input line in hand began with blanks and no tab
    column line_in_col;          // input column of the first character after those blanks
    int step_pending;            // the step is still to be taken from the text (STYLE_FILE_STEP)
    int out_status;              // 0: all writes succeeded; 1: a write failed
    char word_buf[WORD_MAX + 1]; // word read ahead and not yet written; "" when none
    int word_len;                // characters held in word_buf
    int indent;                  // indentation column of the next output line
    indent_entry* indent_stack;  // the indentation stack; entry 0 is the file level
    int indent_cap;              // entries allocated in indent_stack
    int indent_depth;            // index of the top entry
    cond_entry* cond_stack;      // one snapshot per open #if; entry 0 unused
    int cond_cap;                // entries allocated in cond_stack
    int cond_depth;              // number of open conditionals
    cond_entry* cond_top;        // the innermost open conditional (entry 0 when none)
    int bulk;                    // BULK_ way of this pass, as the processor allows opt_bulk
    int code_walk;               // plain code goes through copy_code: a bulk way, no style
                                 // rule that must see every word, no continuation layout
    int walk_lf_copies;          // the walk writes an LF line end as it stands
    int walk_crlf_copies;        // and a CR LF one (dos_newline_copies)
    int run_len;                 // word characters consumed right before cur_ch
    int run_first;               // the first of them
    int run_second;              // the second of them
    int lead;                    // LEAD_ code of the statement in hand (style rules only)
    int nesting;                 // active invocations of format_statement
    int too_deep;                // the pass stopped: nesting went past NESTING_MAX
    int no_memory;               // the pass stopped: an allocation failed
    int errors;                  // structural errors reported in this pass (not EMSG_NO_MEMORY)
    long long cond_opens;        // #if lines met in this pass
    long long cond_switches;     // #else and #elif lines that restored a stack
    long long comment_line;      // line on which the last line comment ended
    int walk_floor;              // the lowest depth of indent_stack in the last walk
    run_mark* runs;              // the innermost bracket run in progress, or null
    int run_floor;               // the brackets above this depth are those runs' own
    int hang_depth;              // the bracket at this depth is so far last on its line; 0: none
    int next_marks;              // MARK_ bits for the next brace block that opens
    int case_pending;            // the first case label is still to decide on STYLE_CASE_IN
    column switch_in_col;        // input indentation of the line of the last switch
    int stmt_open;               // the statement in hand has written code (statement step)
    int stmt_depth;              // indent_depth when it began
    int stmt_col;                // indentation of its first line
    long long stmt_line;         // input line on which it began
    int stmt_word;               // it is so far one word: a colon makes it a label
    int keep_check;              // a line may keep its leading whitespace: ranges are
                                 // given or an off marker is in force
    int marks_off;               // an off marker is in force
    int line_kept;               // the line in hand kept its leading whitespace, which is
                                 // written; the writer only counts its indentation
    int range_at;                // first entry of opt_ranges that ends at line_no or later
    int in_block_comment;        // a block comment's body is being copied (COMMENT_)
    unsigned char* kept_blanks;  // the leading blanks and tabs of the line in hand
    int kept_room;               // bytes allocated at kept_blanks
};

// Sets up a formatter with no stacks, default options and no sink; call before
// the first pass. The stacks of a pass are freed when it ends.
void init_formatter(formatter* f);

// Re-indents in_file into out_file with the options opt, reporting each
// structural error to sink. Afterwards f->errors counts them, f->out_status is
// 1 when a write failed, f->too_deep is 1 when the nesting went past the
// engine's limit and f->no_memory is 1 when an allocation failed (the output
// is then cut short and must not replace the source). Neither opens nor closes.
void format_stream(formatter* f, dos_stream* in_file, dos_stream* out_file,
                   const engine_options* opt);

// Formats one statement, or one brace block with all it holds.
void format_statement(formatter* f);

// Pushes a level at column (at most COL_MAX is kept) of kind; indent follows
// it. Stops the pass on an allocation failure.
void push_level(formatter* f, column col, int kind);
// Pops the top level (never the file level); indent follows the new top.
void pop_level(formatter* f);

// A brace block opens: start_block, before the brace is written, takes its
// step and marks from the level it opens in (after_close: a closing bracket came
// right before it); push_block, after it, pushes the level.
struct block_start {
    int step;   // columns right of the indentation in hand
    int marks;  // MARK_ bits of the new level
};
block_start start_block(formatter* f, int after_close);
void push_block(formatter* f, block_start b);
// A closing brace, before it is written: pops its level (a brace that closes
// nothing is reported).
void close_block(formatter* f);

// On the first line whose indentation is one step inside a block of the file
// level, once per pass: that line's own indentation, if 1 to 8 columns,
// becomes the step of the pass.
void take_file_step(formatter* f);

// Sets code_walk: plain code goes through copy_code with a bulk way, no style
// rule that must see every word, and no layout of continuation lines.
void choose_code_walk(formatter* f);

// Reports the structural error msg (an EMSG_ code) with line_no and counts it.
void report_at_line(formatter* f, int msg);

// Gives stack (room for *cap entries of entry_size bytes) STACK_STEP entries
// more, keeping its contents, and returns it; returns null, leaving stack and
// *cap as they are, after stop_no_memory when memory runs out.
void* grow_stack(formatter* f, void* stack, int* cap, size_t entry_size);

// Copies the comment, literal or directive line that starts at cur_ch (a slash,
// a quote, an apostrophe or '#'). Returns 0, consuming nothing, for any other
// character.
int copy_passage(formatter* f);

// Ends the pass at a nesting past NESTING_MAX: reports it once, sets too_deep
// and makes the reader report the end of input.
void stop_too_deep(formatter* f);

// Ends the pass after a failed allocation: reports EMSG_NO_MEMORY with line_no
// once, sets no_memory and makes the reader report the end of input. Nothing
// is reported after it.
void stop_no_memory(formatter* f);

// Puts the formatter state back to its starting values (tests call it too).
void reset_formatter(formatter* f);

#endif

// engine/formatter.h - the formatter state, the indentation stack and the pass.
// format_stream re-indents one source stream into another; format_statement is
// the recursive indenter of statements and brace blocks that drives the engine.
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
};

struct indent_entry {
    int column;  // indentation column of the lines inside this level
    int kind;    // LEVEL_BLOCK, LEVEL_PAREN or LEVEL_BRACKET
};

struct cond_entry {
    indent_entry* saved_levels;  // owned copy of indent_stack[0..saved_depth]; null when closed
    int saved_depth;             // indent_depth at the #if
};

struct formatter_state {
    dos_stream* in_file;         // source text being read
    dos_stream* out_file;        // temporary file being written
    int cur_ch;                  // lookahead: the next character to handle, 0..255
    int prev_ch;                 // the character consumed by the last advance
    int at_eof;                  // end of input reached; cur_ch then reads as a blank
    int in_col;                  // input column of cur_ch, tabs expanded
    int line_no;                 // input line of cur_ch, from 1
    int line_start;              // a newline was written, its line's indentation is pending
    int out_col;                 // output column of the writer
    int line_indent;             // indentation written in front of the current output line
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
    int run_len;                 // word characters consumed right before cur_ch
    int run_first;               // the first of them
    int run_second;              // the second of them
    int nesting;                 // active invocations of format_statement
    int too_deep;                // the pass stopped: nesting went past NESTING_MAX
};

extern formatter_state fmt;

// Re-indents in_file into out_file. Adds the structural errors of this source to
// error_count and prints them; leaves fmt.out_status 1 when a write failed and
// fmt.too_deep 1 when the nesting went past the engine's limit (the output is
// then cut short and must not replace the source). Neither opens nor closes.
void format_stream(dos_stream* in_file, dos_stream* out_file);

// Formats one statement, or one brace block with all it holds.
void format_statement();

// Pushes a level at column of kind; indent follows it. Ends the program on an
// allocation failure.
void push_level(int column, int kind);
// Pops the top level (never the file level); indent follows the new top.
void pop_level();

// Prints the structural error msg (an entry of msg_errors) with line_no on
// standard output and counts it in error_count.
void report_at_line(int msg);

// Gives stack (room for *cap entries of entry_size bytes) STACK_STEP entries
// more, keeping its contents, and returns it; ends the program when memory runs
// out.
void* grow_stack(void* stack, int* cap, size_t entry_size);

// Copies the comment, literal or directive line that starts at cur_ch (a slash,
// a quote, an apostrophe or '#'). Returns 0, consuming nothing, for any other
// character.
int copy_passage();

// Ends the pass at a nesting past NESTING_MAX: reports it once, sets too_deep
// and makes the reader report the end of input.
void stop_too_deep();

// Prints the out-of-memory message with line_no and ends the program.
[[noreturn]] void out_of_memory_at_line();

// Puts the formatter state back to its starting values (tests call it too).
void reset_formatter();

#endif

// engine/brackets.cpp - bracket nesting and the alignment of continuation lines.
#include "engine/brackets.h"

#include "engine/code_walk.h"
#include "engine/formatter.h"
#include "engine/reader.h"

static int top_kind(formatter* f) { return f->indent_stack[f->indent_depth].kind; }

// A matching closer is written one column left of the alignment column, under
// its opening bracket; a mismatched one is written and changes no level.
// Returns 1 when the run is over.
static int close_bracket(formatter* f, int kind) {
    int matches = top_kind(f) == kind;
    if (matches)
        f->indent--;
    else
        report_at_line(f, EMSG_NON_MATCHING);
    put_char(f, f->cur_ch);
    if (matches)
        pop_level(f);
    next_char(f);
    return top_kind(f) == LEVEL_BLOCK;
}

// A brace where no bracket of the run is open, a closing brace, and an opening
// brace directly inside the parenthesis of a condition mean a closer is
// missing: the open brackets go and the caller handles the brace.
static void drop_open_brackets(formatter* f) {
    report_at_line(f, EMSG_NON_MATCHING);
    while (f->indent_depth > 0 && top_kind(f) != LEVEL_BLOCK)
        f->indent_depth--;
    f->indent = f->indent_stack[f->indent_depth].column;
}

// Any other opening brace opens a block inside the run: a lambda, a compound
// literal, a braced initialiser, a statement expression. It is formatted as any
// brace block, one step right of the indentation of the line that holds the
// brace, and its closing brace stands at that indentation; for that a level at
// that column lies under the block while it is open. Returns 1 when the run is
// over: a conditional branch inside the block can leave no bracket open.
static int copy_inner_block(formatter* f) {
    push_level(f, f->line_start ? f->indent : f->line_indent, LEVEL_BLOCK);
    format_statement(f);
    if (f->indent_depth > 0 && top_kind(f) == LEVEL_BLOCK)
        pop_level(f);
    return top_kind(f) == LEVEL_BLOCK;
}

// condition: the run is the condition of a keyword statement, whose own
// parenthesis is the first bracket opened above base.
static void copy_run_from(formatter* f, int condition) {
    int base = f->indent_depth;
    for (;;) {
        if (f->at_eof)
            return;
        if (f->code_walk && f->word_len == 0) {
            if (copy_code(f, 0) == WALK_CLOSED || f->at_eof)
                return;
        }
        peek_keyword(f);
        flush_word(f);
        if (f->at_eof)
            return;
        switch (f->cur_ch) {
        case '(':
        case '[':
            put_char(f, f->cur_ch);
            push_level(f, f->out_col, f->cur_ch == '(' ? LEVEL_PAREN : LEVEL_BRACKET);
            next_char(f);
            break;
        case ')':
            if (close_bracket(f, LEVEL_PAREN))
                return;
            break;
        case ']':
            if (close_bracket(f, LEVEL_BRACKET))
                return;
            break;
        case '{':
            if (top_kind(f) == LEVEL_BLOCK || (condition && f->indent_depth == base + 1)) {
                drop_open_brackets(f);
                return;
            }
            if (copy_inner_block(f))
                return;
            break;
        case '}':
            drop_open_brackets(f);
            return;
        case ' ':
            copy_blank_run(f);
            break;
        case '\t':
            copy_blank(f);
            break;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage(f);
            break;
        case '\n':
            copy_newline(f);
            break;
        default:
            copy_plain(f, CC_CODE_STOP);
            break;
        }
    }
}

void copy_bracketed(formatter* f) { copy_run_from(f, 0); }

void copy_condition(formatter* f) { copy_run_from(f, 1); }

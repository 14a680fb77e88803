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
    f->hang_depth = 0;
    if (matches)
        f->indent -= (f->indent_stack[f->indent_depth].marks & MARK_HUNG)
                         ? f->opt.opt_bracket_step
                         : 1;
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
// At the end of the input every level stays for the end check. The statement
// around the run goes on after the block.
static int copy_inner_block(formatter* f, int body) {
    int stmt_open = f->stmt_open;
    int stmt_depth = f->stmt_depth;
    int stmt_col = f->stmt_col;
    long long stmt_line = f->stmt_line;
    push_level(f, f->line_start ? f->indent : f->line_indent, LEVEL_BLOCK);
    f->stmt_open = 0;
    f->next_marks = body ? MARK_CODE : 0;
    format_statement(f);
    f->stmt_open = stmt_open;
    f->stmt_depth = stmt_depth;
    f->stmt_col = stmt_col;
    f->stmt_line = stmt_line;
    f->stmt_word = 0;
    if (f->at_eof)
        return 1;
    if (f->indent_depth > 0 && top_kind(f) == LEVEL_BLOCK)
        pop_level(f);
    return top_kind(f) == LEVEL_BLOCK;
}

void hang_bracket(formatter* f) {
    indent_entry* top = &f->indent_stack[f->indent_depth];
    top->column = indent_at((column)f->line_indent + f->opt.opt_bracket_step);
    top->marks |= MARK_HUNG;
    f->indent = top->column;
}

// The runs in progress count the brackets they pushed, those above
// run_floor; a brace opens a block inside the run only while one of them is
// open on top and the brace is not directly inside the parenthesis of a
// condition. A conditional branch that puts back the stack of its #if sets the
// count anew (copy_directive). A nested run counts the brackets of the runs
// around it too.
// after_close: a closing bracket came last, so a brace begins a lambda's body.
static void copy_run_body(formatter* f, int condition, int base) {
    int hang = f->opt.opt_bracket_step;
    int after_close = 0;
    for (;;) {
        if (f->at_eof)
            return;
        if (f->code_walk && f->word_len == 0) {
            // The walk may close brackets below the depth it ends at.
            f->walk_floor = f->indent_depth;
            if (copy_code(f, WALK_FROM_BRACKETS) == WALK_CLOSED || f->at_eof)
                return;
            if (f->walk_floor < f->run_floor)
                f->run_floor = f->walk_floor;
        }
        peek_keyword(f);
        if (f->word_len > 0) {
            flush_word(f);
            f->hang_depth = 0;
            after_close = 0;
        }
        if (f->at_eof)
            return;
        switch (f->cur_ch) {
        case '(':
        case '[':
            put_char(f, f->cur_ch);
            push_level(f, f->out_col, f->cur_ch == '(' ? LEVEL_PAREN : LEVEL_BRACKET);
            next_char(f);
            if (hang)
                f->hang_depth = f->indent_depth;
            after_close = 0;
            break;
        case ')':
        case ']':
            if (close_bracket(f, f->cur_ch == ')' ? LEVEL_PAREN : LEVEL_BRACKET))
                return;
            after_close = 1;
            break;
        case '{':
            f->hang_depth = 0;
            if (top_kind(f) == LEVEL_BLOCK || f->indent_depth <= f->run_floor ||
                (condition && f->indent_depth == base + 1)) {
                drop_open_brackets(f);
                return;
            }
            if (copy_inner_block(f, after_close))
                return;
            after_close = 0;
            break;
        case '}':
            drop_open_brackets(f);
            return;
        case ' ':
            if (hang)
                copy_blank(f);
            else
                copy_blank_run(f);
            break;
        case '\t':
            copy_blank(f);
            break;
        case '"':
        case '\'':
            f->hang_depth = 0;
            after_close = 0;
            copy_passage(f);
            break;
        case '/':
        case '#':
            copy_passage(f);
            break;
        case '\n':
            if (f->hang_depth != 0 && f->hang_depth == f->indent_depth)
                hang_bracket(f);
            f->hang_depth = 0;
            copy_code_newline(f);
            break;
        default:
            f->hang_depth = 0;
            after_close = 0;
            copy_plain(f, CC_CODE_STOP);
            break;
        }
        if (f->indent_depth < f->run_floor)
            f->run_floor = f->indent_depth;
    }
}

static void copy_run_from(formatter* f, int condition, int base) {
    run_mark mark = {base, f->cond_opens, f->runs};
    int floor = f->run_floor;
    long long switches = f->cond_switches;
    if (!f->runs || base < f->run_floor)
        f->run_floor = base;
    f->runs = &mark;
    copy_run_body(f, condition, base);
    f->runs = mark.outer;
    // What a conditional branch set holds for the runs around this one.
    if (f->cond_switches == switches)
        f->run_floor = floor;
    if (f->indent_depth < f->run_floor)
        f->run_floor = f->indent_depth;
}

void copy_bracketed(formatter* f) { copy_run_from(f, 0, f->indent_depth); }

void copy_condition(formatter* f) { copy_run_from(f, 1, f->indent_depth); }

void copy_walked_run(formatter* f) { copy_run_from(f, 0, f->walk_floor); }

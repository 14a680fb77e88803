// engine/brackets.cpp - bracket nesting and the alignment of continuation lines.
#include "engine/brackets.h"

#include "driver/messages.h"
#include "engine/formatter.h"
#include "engine/reader.h"

static int top_kind() { return fmt.indent_stack[fmt.indent_depth].kind; }

// A matching closer is written one column left of the alignment column, under
// its opening bracket; a mismatched one is written and changes no level.
// Returns 1 when the run is over.
static int close_bracket(int kind) {
    int matches = top_kind() == kind;
    if (matches)
        fmt.indent--;
    else
        report_at_line(MSG_NON_MATCHING);
    put_char(fmt.cur_ch);
    if (matches)
        pop_level();
    next_char();
    return top_kind() == LEVEL_BLOCK;
}

// A brace where no bracket of the run is open, a closing brace, and an opening
// brace directly inside the parenthesis of a condition mean a closer is
// missing: the open brackets go and the caller handles the brace.
static void drop_open_brackets() {
    report_at_line(MSG_NON_MATCHING);
    while (fmt.indent_depth > 0 && top_kind() != LEVEL_BLOCK)
        fmt.indent_depth--;
    fmt.indent = fmt.indent_stack[fmt.indent_depth].column;
}

// Any other opening brace opens a block inside the run: a lambda, a compound
// literal, a braced initialiser, a statement expression. It is formatted as any
// brace block, one step right of the indentation of the line that holds the
// brace, and its closing brace stands at that indentation; for that a level at
// that column lies under the block while it is open. Returns 1 when the run is
// over: a conditional branch inside the block can leave no bracket open.
static int copy_inner_block() {
    push_level(fmt.line_start ? fmt.indent : fmt.line_indent, LEVEL_BLOCK);
    format_statement();
    if (fmt.indent_depth > 0 && top_kind() == LEVEL_BLOCK)
        pop_level();
    return top_kind() == LEVEL_BLOCK;
}

// condition: the run is the condition of a keyword statement, whose own
// parenthesis is the first bracket opened above base.
static void copy_run_from(int condition) {
    int base = fmt.indent_depth;
    for (;;) {
        if (fmt.at_eof)
            return;
        peek_keyword();
        flush_word();
        if (fmt.at_eof)
            return;
        switch (fmt.cur_ch) {
        case '(':
        case '[':
            put_char(fmt.cur_ch);
            push_level(fmt.out_col, fmt.cur_ch == '(' ? LEVEL_PAREN : LEVEL_BRACKET);
            next_char();
            break;
        case ')':
            if (close_bracket(LEVEL_PAREN))
                return;
            break;
        case ']':
            if (close_bracket(LEVEL_BRACKET))
                return;
            break;
        case '{':
            if (top_kind() == LEVEL_BLOCK || (condition && fmt.indent_depth == base + 1)) {
                drop_open_brackets();
                return;
            }
            if (copy_inner_block())
                return;
            break;
        case '}':
            drop_open_brackets();
            return;
        case ' ':
            copy_blank_run();
            break;
        case '\t':
            copy_blank();
            break;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage();
            break;
        case '\n':
            copy_newline();
            break;
        default:
            copy_plain(CC_CODE_STOP);
            break;
        }
    }
}

void copy_bracketed() { copy_run_from(0); }

void copy_condition() { copy_run_from(1); }

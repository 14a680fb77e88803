// engine/formatter.cpp - the formatting pass, the indentation stack and the
// block indenter. All structure lives in indent_stack; indent follows its top.
#include "engine/formatter.h"

#include <cstring>

#include "console/console.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "engine/brackets.h"
#include "engine/conditionals.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "engine/statements.h"
#include "engine/words.h"
#include "platform/dos_memory.h"
#include "platform/dos_process.h"

formatter_state fmt;

void out_of_memory_at_line() {
    msg_err(msg_errors[MSG_ALLOC_AT_LINE], fmt.line_no);
    dos_exit(1);
}

void reset_formatter() {
    fmt.cur_ch = ' ';
    fmt.prev_ch = '\n';
    fmt.at_eof = 0;
    fmt.in_col = 0;
    fmt.line_no = 1;
    fmt.line_start = 1;
    fmt.out_col = 0;
    fmt.line_indent = 0;
    fmt.out_status = 0;
    fmt.word_buf[0] = '\0';
    fmt.word_len = 0;
    fmt.indent = 0;
    fmt.indent_depth = 0;
    fmt.cond_depth = 0;
    fmt.cond_top = fmt.cond_stack;
    fmt.run_len = 0;
    fmt.run_first = 0;
    fmt.run_second = 0;
    fmt.nesting = 0;
    fmt.too_deep = 0;
    if (fmt.indent_stack) {
        fmt.indent_stack[0].column = 0;
        fmt.indent_stack[0].kind = LEVEL_BLOCK;
    }
}

static void* alloc_entries(int count, size_t size) {
    void* p = dos_alloc((size_t)count * size);
    if (!p)
        out_of_memory_at_line();
    return p;
}

// Called after the reset, so that a failure here names line 1 of this file.
static void allocate_stacks() {
    if (!fmt.indent_stack) {
        fmt.indent_cap = STACK_STEP;
        fmt.indent_stack = (indent_entry*)alloc_entries(fmt.indent_cap, sizeof(indent_entry));
    }
    if (!fmt.cond_stack) {
        fmt.cond_cap = STACK_STEP;
        fmt.cond_stack = (cond_entry*)alloc_entries(fmt.cond_cap, sizeof(cond_entry));
        std::memset(fmt.cond_stack, 0, (size_t)fmt.cond_cap * sizeof(cond_entry));
    }
    fmt.indent_stack[0].column = 0;
    fmt.indent_stack[0].kind = LEVEL_BLOCK;
    fmt.cond_top = fmt.cond_stack;
}

static void free_stacks() {
    free_conditionals();
    dos_free(fmt.indent_stack);
    fmt.indent_stack = nullptr;
    fmt.indent_cap = STACK_STEP;
    dos_free(fmt.cond_stack);
    fmt.cond_stack = nullptr;
    fmt.cond_top = nullptr;
    fmt.cond_cap = STACK_STEP;
}

void report_at_line(int msg) {
    msg_out(msg_errors[msg], fmt.line_no);
    error_count++;
}

void* grow_stack(void* stack, int* cap, size_t entry_size) {
    int room = *cap + STACK_STEP;
    void* grown = dos_realloc(stack, (size_t)room * entry_size);
    if (!grown)
        out_of_memory_at_line();
    *cap = room;
    return grown;
}

int copy_passage() {
    switch (fmt.cur_ch) {
    case '"':
        copy_string();
        return 1;
    case '\'':
        copy_char_literal();
        return 1;
    case '/':
        copy_comment();
        return 1;
    case '#':
        copy_directive();
        return 1;
    default:
        return 0;
    }
}

void push_level(int column, int kind) {
    if (fmt.indent_depth >= NESTING_MAX) {
        stop_too_deep();
        return;
    }
    fmt.indent_depth++;
    if (fmt.indent_depth == fmt.indent_cap)
        fmt.indent_stack =
            (indent_entry*)grow_stack(fmt.indent_stack, &fmt.indent_cap, sizeof(indent_entry));
    fmt.indent_stack[fmt.indent_depth].column = column;
    fmt.indent_stack[fmt.indent_depth].kind = kind;
    fmt.indent = column;
}

void pop_level() {
    if (fmt.indent_depth > 0)
        fmt.indent_depth--;
    fmt.indent = fmt.indent_stack[fmt.indent_depth].column;
}


static void report_open_structure() {
    if (fmt.indent_depth > 0) {
        msg_out("%s", msg_errors[MSG_MISSING_CLOSERS]);
        error_count++;
    }
    if (fmt.cond_depth > 0) {
        msg_out("%s", msg_errors[MSG_MISSING_ENDIF]);
        error_count++;
    }
}

void format_stream(dos_stream* in_file, dos_stream* out_file) {
    fmt.in_file = in_file;
    fmt.out_file = out_file;
    reset_formatter();
    allocate_stacks();
    prime_reader();
    while (!fmt.at_eof)
        format_statement();
    flush_word();
    if (!fmt.too_deep)
        report_open_structure();
    free_stacks();
    if (out_file->error)
        fmt.out_status = 1;
}

// Nesting past the limit would exhaust the call stack, or make the snapshots of
// the conditionals grow with the square of the depth: the pass reports it and
// makes the reader report the end of input, so every invocation returns at its
// next loop test and the update cycle keeps the source.
void stop_too_deep() {
    if (!fmt.too_deep)
        report_at_line(MSG_TOO_DEEP);
    fmt.too_deep = 1;
    fmt.at_eof = 1;
    fmt.cur_ch = ' ';
}

static int enter_statement() {
    if (fmt.nesting >= NESTING_MAX) {
        stop_too_deep();
        return 0;
    }
    fmt.nesting++;
    return 1;
}

static void format_keyword_statement(int code) {
    if (code == KW_CASE) {
        fmt.indent -= options.opt_indent_step;
        flush_word();
        fmt.indent += options.opt_indent_step;
        copy_case_label();
        return;
    }
    flush_word();
    if (code == KW_DO) {
        format_body();
        return;
    }
    format_cond_statement();
    if (code == KW_IF)
        format_else_part();
}

static void close_brace() {
    if (fmt.indent_depth == 0)
        report_at_line(MSG_NON_MATCHING);
    pop_level();
    copy_char();
}

// One invocation formats one statement; once it meets '{' it owns that block
// and ends at the matching '}', handing inner blocks to nested invocations.
void format_statement() {
    if (!enter_statement())
        return;
    int in_block = 0;
    int finished = 0;
    while (!finished && !fmt.at_eof) {
        int code = peek_keyword();
        if (code != KW_NONE && code != KW_ELSE) {
            format_keyword_statement(code);
            finished = !in_block;
            continue;
        }
        flush_word();
        if (fmt.at_eof)
            break;
        switch (fmt.cur_ch) {
        case ' ':
            copy_blank_run();
            break;
        case '\t':
            copy_blank();
            break;
        case '\n':
            copy_newline();
            break;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage();
            break;
        case '(':
        case '[':
            copy_bracketed();
            break;
        case ')':
        case ']':
            report_at_line(MSG_NON_MATCHING);
            copy_char();
            break;
        case ';':
            copy_char();
            finished = !in_block;
            break;
        case '{':
            if (in_block) {
                format_statement();
            } else {
                copy_char();
                push_level(fmt.indent + options.opt_indent_step, LEVEL_BLOCK);
                in_block = 1;
            }
            break;
        case '}':
            close_brace();
            finished = 1;
            break;
        default:
            copy_plain(CC_CODE_STOP);
            break;
        }
    }
    fmt.nesting--;
}

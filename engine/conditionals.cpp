// engine/conditionals.cpp - directive lines and the stack of open conditionals.
#include "engine/conditionals.h"

#include <cstring>

#include "driver/messages.h"
#include "engine/formatter.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "platform/dos_memory.h"

// The snapshot is an independent copy: later growth of indent_stack never
// touches it.
static void open_conditional() {
    if (fmt.cond_depth >= NESTING_MAX) {
        stop_too_deep();
        return;
    }
    fmt.cond_depth++;
    if (fmt.cond_depth == fmt.cond_cap)
        fmt.cond_stack = (cond_entry*)grow_stack(fmt.cond_stack, &fmt.cond_cap, sizeof(cond_entry));
    fmt.cond_top = &fmt.cond_stack[fmt.cond_depth];
    size_t size = (size_t)(fmt.indent_depth + 1) * sizeof(indent_entry);
    fmt.cond_top->saved_levels = (indent_entry*)dos_alloc(size);
    if (!fmt.cond_top->saved_levels)
        out_of_memory_at_line();
    std::memcpy(fmt.cond_top->saved_levels, fmt.indent_stack, size);
    fmt.cond_top->saved_depth = fmt.indent_depth;
}

static void switch_conditional() {
    if (fmt.cond_depth <= 0) {
        report_at_line(MSG_NON_MATCHING_COND);
        return;
    }
    fmt.indent_depth = fmt.cond_top->saved_depth;
    std::memcpy(fmt.indent_stack, fmt.cond_top->saved_levels,
                (size_t)(fmt.indent_depth + 1) * sizeof(indent_entry));
    fmt.indent = fmt.indent_stack[fmt.indent_depth].column;
}

static void close_conditional() {
    if (fmt.cond_depth <= 0) {
        report_at_line(MSG_NON_MATCHING_COND);
        return;
    }
    dos_free(fmt.cond_top->saved_levels);
    fmt.cond_top->saved_levels = nullptr;
    fmt.cond_depth--;
    fmt.cond_top--;
}

void free_conditionals() {
    while (fmt.cond_depth > 0)
        close_conditional();
}

// The rest of the line after the directive name. Words are written whole so
// that no keyword inside them counts; a backslash before the newline carries
// the directive on to the next line, which keeps its leading whitespace.
static void copy_directive_rest() {
    while (!fmt.at_eof) {
        peek_keyword();
        flush_word();
        if (fmt.at_eof)
            return;
        switch (fmt.cur_ch) {
        case '\n':
            copy_newline();
            return;
        case '\\':
            copy_char();
            if (fmt.cur_ch == '\n' && !fmt.at_eof)
                copy_char();
            break;
        case '"':
            copy_string();
            break;
        case '\'':
            copy_char_literal();
            break;
        case '/':
            copy_comment();
            break;
        default:
            copy_plain(CC_PP_STOP);
            break;
        }
    }
}

void copy_directive() {
    fmt.line_start = 0;
    copy_char();
    switch (peek_directive()) {
    case PP_OPEN:
        open_conditional();
        break;
    case PP_ALT:
        switch_conditional();
        break;
    case PP_CLOSE:
        close_conditional();
        break;
    default:
        break;
    }
    flush_word();
    copy_directive_rest();
}

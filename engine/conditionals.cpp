// engine/conditionals.cpp - directive lines and the stack of open conditionals.
#include "engine/conditionals.h"

#include <cstring>

#include "engine/formatter.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "platform/dos_memory.h"

// The snapshot is an independent copy: later growth of indent_stack never
// touches it.
static void open_conditional(formatter* f) {
    if (f->cond_depth >= NESTING_MAX) {
        stop_too_deep(f);
        return;
    }
    if (f->cond_depth + 1 == f->cond_cap) {
        void* grown = grow_stack(f, f->cond_stack, &f->cond_cap, sizeof(cond_entry));
        if (!grown)
            return;
        f->cond_stack = (cond_entry*)grown;
        f->cond_top = &f->cond_stack[f->cond_depth];
    }
    size_t size = (size_t)(f->indent_depth + 1) * sizeof(indent_entry);
    indent_entry* saved = (indent_entry*)dos_alloc(size);
    if (!saved) {
        stop_no_memory(f);
        return;
    }
    std::memcpy(saved, f->indent_stack, size);
    f->cond_depth++;
    f->cond_top = &f->cond_stack[f->cond_depth];
    f->cond_top->saved_levels = saved;
    f->cond_top->saved_depth = f->indent_depth;
    f->cond_top->serial = ++f->cond_opens;
}

static void switch_conditional(formatter* f) {
    if (f->cond_depth <= 0) {
        report_at_line(f, EMSG_NON_MATCHING_COND);
        return;
    }
    f->indent_depth = f->cond_top->saved_depth;
    std::memcpy(f->indent_stack, f->cond_top->saved_levels,
                (size_t)(f->indent_depth + 1) * sizeof(indent_entry));
    f->indent = f->indent_stack[f->indent_depth].column;
    f->hang_depth = 0;
    f->cond_switches++;
    // The brackets that the runs in progress pushed: those of the stack put
    // back when the outermost run began before the #if, else none.
    if (f->runs) {
        const run_mark* outermost = f->runs;
        while (outermost->outer)
            outermost = outermost->outer;
        f->run_floor = f->indent_depth;
        if (f->cond_top->serial > outermost->opens && outermost->base < f->run_floor)
            f->run_floor = outermost->base;
    }
}

static void close_conditional(formatter* f) {
    if (f->cond_depth <= 0) {
        report_at_line(f, EMSG_NON_MATCHING_COND);
        return;
    }
    dos_free(f->cond_top->saved_levels);
    f->cond_top->saved_levels = nullptr;
    f->cond_depth--;
    f->cond_top--;
}

void free_conditionals(formatter* f) {
    while (f->cond_depth > 0)
        close_conditional(f);
}

// The rest of the line after the directive name. Words are written whole so
// that no keyword inside them counts; a backslash before the newline carries
// the directive on to the next line, which keeps its leading whitespace.
static void copy_directive_rest(formatter* f) {
    while (!f->at_eof) {
        peek_keyword(f);
        flush_word(f);
        if (f->at_eof)
            return;
        switch (f->cur_ch) {
        case '\n':
            copy_newline(f);
            return;
        case '\\':
            copy_char(f);
            if (f->cur_ch == '\n' && !f->at_eof)
                copy_char(f);
            break;
        case '"':
            copy_string(f);
            break;
        case '\'':
            copy_char_literal(f);
            break;
        case '/':
            copy_comment(f);
            break;
        default:
            copy_plain(f, CC_PP_STOP);
            break;
        }
    }
}

// Blanks and tabs may stand between the # and the name; they are copied.
void copy_directive(formatter* f) {
    f->line_start = 0;
    copy_char(f);
    while (!f->at_eof && is_blank(f->cur_ch))
        copy_char(f);
    switch (peek_directive(f)) {
    case PP_OPEN:
        open_conditional(f);
        break;
    case PP_ALT:
        switch_conditional(f);
        break;
    case PP_CLOSE:
        close_conditional(f);
        break;
    default:
        break;
    }
    flush_word(f);
    copy_directive_rest(f);
}

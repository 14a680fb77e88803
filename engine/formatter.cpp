// engine/formatter.cpp - the formatting pass, the indentation stack and the
// block indenter. All structure lives in indent_stack; indent follows its top.
#include "engine/formatter.h"

#include <cstring>

#include "engine/brackets.h"
#include "engine/bulk.h"
#include "engine/code_walk.h"
#include "engine/conditionals.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "engine/statements.h"
#include "engine/words.h"
#include "platform/dos_memory.h"

engine_options default_engine_options() {
    engine_options o;
    o.opt_indent_step = 4;
    o.opt_indent_comments = 1;
    o.opt_comment_indent = 3;
    o.opt_tab_size = 8;
    o.opt_use_tabs = 1;
    o.opt_bulk = BULK_BEST;
    o.opt_style = 0;
    o.opt_ranges = nullptr;
    o.opt_range_count = 0;
    o.opt_bracket_step = 0;
    o.opt_statement_step = 0;
    return o;
}

void init_formatter(formatter* f) {
    std::memset(f, 0, sizeof *f);
    f->opt = default_engine_options();
    f->indent_cap = STACK_STEP;
    f->cond_cap = STACK_STEP;
}

void reset_formatter(formatter* f) {
    f->cur_ch = ' ';
    f->prev_ch = '\n';
    f->at_eof = 0;
    f->in_col = 0;
    f->line_no = 1;
    f->line_start = 1;
    f->out_col = 0;
    f->line_indent = 0;
    f->line_blanks = 0;
    f->line_in_col = 0;
    f->step_pending = 0;
    f->out_status = 0;
    f->word_buf[0] = '\0';
    f->word_len = 0;
    f->indent = 0;
    f->indent_depth = 0;
    f->cond_depth = 0;
    f->cond_top = f->cond_stack;
    f->run_len = 0;
    f->run_first = 0;
    f->run_second = 0;
    f->lead = LEAD_NONE;
    f->nesting = 0;
    f->too_deep = 0;
    f->no_memory = 0;
    f->errors = 0;
    f->keep_check = f->opt.opt_range_count > 0;
    f->marks_off = 0;
    f->line_kept = 0;
    f->range_at = 0;
    f->in_block_comment = 0;
    f->cond_opens = 0;
    f->cond_switches = 0;
    f->comment_line = 0;
    f->walk_floor = 0;
    f->runs = nullptr;
    f->run_floor = 0;
    f->hang_depth = 0;
    f->next_marks = 0;
    f->case_pending = 0;
    f->switch_in_col = 0;
    f->stmt_open = 0;
    f->stmt_depth = 0;
    f->stmt_col = 0;
    f->stmt_line = 0;
    f->stmt_word = 0;
    if (f->indent_stack) {
        f->indent_stack[0].column = 0;
        f->indent_stack[0].kind = LEVEL_BLOCK;
        f->indent_stack[0].marks = 0;
    }
}

// Called after the reset, so that a failure here names line 1 of this file.
// Returns false after stop_no_memory.
static bool allocate_stacks(formatter* f) {
    if (!f->indent_stack) {
        f->indent_cap = STACK_STEP;
        f->indent_stack = (indent_entry*)dos_alloc((size_t)f->indent_cap * sizeof(indent_entry));
    }
    if (f->indent_stack && !f->cond_stack) {
        f->cond_cap = STACK_STEP;
        f->cond_stack = (cond_entry*)dos_alloc((size_t)f->cond_cap * sizeof(cond_entry));
        if (f->cond_stack)
            std::memset(f->cond_stack, 0, (size_t)f->cond_cap * sizeof(cond_entry));
    }
    if (!f->indent_stack || !f->cond_stack) {
        stop_no_memory(f);
        return false;
    }
    f->indent_stack[0].column = 0;
    f->indent_stack[0].kind = LEVEL_BLOCK;
    f->indent_stack[0].marks = 0;
    f->cond_top = f->cond_stack;
    return true;
}

static void free_stacks(formatter* f) {
    free_conditionals(f);
    dos_free(f->kept_blanks);
    f->kept_blanks = nullptr;
    f->kept_room = 0;
    dos_free(f->indent_stack);
    f->indent_stack = nullptr;
    f->indent_cap = STACK_STEP;
    dos_free(f->cond_stack);
    f->cond_stack = nullptr;
    f->cond_top = nullptr;
    f->cond_cap = STACK_STEP;
}

// After an allocation failure the pass only unwinds: the caller ends the
// program on the one message it has, as if nothing had run after the failure.
static void report(formatter* f, int msg, long long line) {
    if (f->no_memory)
        return;
    if (msg != EMSG_NO_MEMORY)
        f->errors++;
    if (f->sink)
        f->sink(f->sink_data, msg, line);
}

void report_at_line(formatter* f, int msg) { report(f, msg, f->line_no); }

void* grow_stack(formatter* f, void* stack, int* cap, size_t entry_size) {
    void* grown = dos_grow(stack, cap, STACK_STEP, entry_size);
    if (!grown)
        stop_no_memory(f);
    return grown;
}

int copy_passage(formatter* f) {
    switch (f->cur_ch) {
    case '"':
        copy_string(f);
        return 1;
    case '\'':
        copy_char_literal(f);
        return 1;
    case '/':
        copy_comment(f);
        return 1;
    case '#':
        copy_directive(f);
        return 1;
    default:
        return 0;
    }
}

void push_level(formatter* f, column col, int kind) {
    if (f->indent_depth >= NESTING_MAX) {
        stop_too_deep(f);
        return;
    }
    if (f->indent_depth + 1 == f->indent_cap) {
        void* grown = grow_stack(f, f->indent_stack, &f->indent_cap, sizeof(indent_entry));
        if (!grown)
            return;
        f->indent_stack = (indent_entry*)grown;
    }
    int at = indent_at(col);
    f->indent_depth++;
    f->indent_stack[f->indent_depth].column = at;
    f->indent_stack[f->indent_depth].kind = kind;
    f->indent_stack[f->indent_depth].marks = 0;
    f->indent = at;
}

void pop_level(formatter* f) {
    if (f->indent_depth > 0)
        f->indent_depth--;
    f->indent = f->indent_stack[f->indent_depth].column;
}

// The step is decided by that one line, whatever it holds, so that the text
// written with the step decides the same step again. Only the levels of the
// file level and of this block are open then (flat namespace blocks, at
// column 0, aside), so they alone take the new step.
void take_file_step(formatter* f) {
    int d = f->indent_depth;
    indent_entry* top = &f->indent_stack[d];
    if (d == 0 || top->kind != LEVEL_BLOCK || f->indent != top->column ||
        top->column != f->opt.opt_indent_step || f->indent_stack[d - 1].column != 0)
        return;
    f->step_pending = 0;
    if (f->line_in_col < 1 || f->line_in_col > 8)
        return;
    f->opt.opt_indent_step = (int)f->line_in_col;
    top->column = f->opt.opt_indent_step;
    f->indent = top->column;
}

// While a line may keep its blanks, the walk leaves each line end that starts
// a line to copy_newline, which decides the next line (code_walk.h).
// The statement step follows every word of a statement.
void choose_code_walk(formatter* f) {
    f->code_walk = f->bulk != BULK_BYTES && !(f->opt.opt_style & STYLE_LEAD_RULES) &&
                   !f->opt.opt_statement_step;
}

static void report_open_structure(formatter* f) {
    if (f->indent_depth > 0)
        report(f, EMSG_MISSING_CLOSERS, 0);
    if (f->cond_depth > 0)
        report(f, EMSG_MISSING_ENDIF, 0);
}

void format_stream(formatter* f, dos_stream* in_file, dos_stream* out_file,
                   const engine_options* opt) {
    f->opt = *opt;
    f->in_file = in_file;
    f->out_file = out_file;
    reset_formatter(f);
    f->bulk = bulk_choose(f->opt.opt_bulk);
    f->step_pending = (f->opt.opt_style & STYLE_FILE_STEP) != 0;
    f->case_pending = (f->opt.opt_style & STYLE_FILE_STEP) && (f->opt.opt_style & STYLE_CASE_IN);
    choose_code_walk(f);
    f->walk_lf_copies = dos_newline_copies(out_file, in_file, DOS_EOL_LF);
    f->walk_crlf_copies = dos_newline_copies(out_file, in_file, DOS_EOL_CRLF);
    if (allocate_stacks(f)) {
        prime_reader(f);
        // The first line's blanks, like every other line's: the writer learns
        // what they were made of and where they ended.
        drop_line_blanks(f, 0, 0);
        while (!f->at_eof)
            format_statement(f);
        flush_word(f);
        if (!f->too_deep && !f->no_memory)
            report_open_structure(f);
    }
    free_stacks(f);
    if (out_file->error)
        f->out_status = 1;
}

// Ends the pass for the reason that *flag records, reported once: the reader
// reports the end of input, so every invocation returns at its next loop test.
static void stop_pass(formatter* f, int* flag, int msg) {
    if (!*flag)
        report_at_line(f, msg);
    *flag = 1;
    f->at_eof = 1;
    f->cur_ch = ' ';
}

// Nesting past the limit would exhaust the call stack, or make the snapshots of
// the conditionals grow with the square of the depth: the update cycle keeps
// the source.
void stop_too_deep(formatter* f) { stop_pass(f, &f->too_deep, EMSG_TOO_DEEP); }

// The pass cannot go on without the memory, and the caller ends the program.
void stop_no_memory(formatter* f) { stop_pass(f, &f->no_memory, EMSG_NO_MEMORY); }

static int enter_statement(formatter* f) {
    if (f->nesting >= NESTING_MAX) {
        stop_too_deep(f);
        return 0;
    }
    f->nesting++;
    return 1;
}

// With case labels one step in and the step taken from the text, the first
// case label that starts its line decides for the file: it is one step in when
// it stands right of the line of its switch (of its brace, when that starts a
// line). A switch block opened one step
// deeper before that goes back when it is not.
static void decide_case_labels(formatter* f) {
    f->case_pending = 0;
    if (f->line_in_col > f->switch_in_col)
        return;
    f->opt.opt_style &= ~STYLE_CASE_IN;
    indent_entry* top = &f->indent_stack[f->indent_depth];
    if (top->marks & MARK_SWITCH) {
        top->marks &= ~MARK_SWITCH;
        top->column -= f->opt.opt_indent_step;
        f->indent = top->column;
    }
}

static void format_keyword_statement(formatter* f, int code) {
    f->lead = LEAD_NONE;
    f->stmt_open = 0;
    if (code == KW_CASE) {
        if (f->case_pending && f->line_start)
            decide_case_labels(f);
        f->indent -= f->opt.opt_indent_step;
        flush_word(f);
        f->indent += f->opt.opt_indent_step;
        copy_case_label(f);
        return;
    }
    if (code == KW_SWITCH)
        f->switch_in_col = f->line_in_col;
    flush_word(f);
    if (code == KW_DO) {
        format_body(f);
        return;
    }
    if (code == KW_SWITCH && (f->opt.opt_style & STYLE_CASE_IN)) {
        copy_condition(f);
        format_body_marked(f, MARK_SWITCH);
        return;
    }
    format_cond_statement(f);
    if (code == KW_IF)
        format_else_part(f);
}

// The held word starts its line and may be a label: looks past the blanks after
// it (a few, so that nothing but the text decides) for a single colon. A label
// is written in column 0, an access specifier one step left; then the blanks
// and the colon follow as read. Returns 1 for a label.
static int copy_label(formatter* f, int kind) {
    char gap[LABEL_GAP_MAX];
    int n = 0;
    while (!f->at_eof && is_blank(f->cur_ch) && n < LABEL_GAP_MAX) {
        gap[n++] = (char)f->cur_ch;
        next_char(f);
    }
    int colon = !f->at_eof && f->cur_ch == ':';
    if (colon)
        next_char(f);
    int label = colon && (f->at_eof || f->cur_ch != ':');
    int indent = f->indent;
    if (label)
        f->indent = kind == WORD_ACCESS ? indent - f->opt.opt_indent_step : 0;
    flush_word(f);
    f->indent = indent;
    for (int i = 0; i < n; i++)
        put_char(f, gap[i]);
    if (colon)
        put_char(f, ':');
    return label;
}

static int is_label_word(const formatter* f, int kind) {
    if (kind == WORD_ACCESS)
        return f->opt.opt_style & STYLE_OUTDENT_ACCESS;
    return kind == WORD_NAME && (f->opt.opt_style & STYLE_LABELS_LEFT);
}

// A word of the statement in hand: a label ends the statement's beginning, the
// first words may make it a namespace or a linkage block. namespace or extern
// at the start of a line begins one too: a macro call without a semicolon
// before it (an export or a warning pragma) leaves the statement open.
// A template head starts a statement in the same way. Returns 1 when the word
// began a template declaration that is now formatted whole.
static int take_lead_word(formatter* f) {
    int kind = held_word_kind(f);
    if (f->line_start && (kind == WORD_NAMESPACE || kind == WORD_EXTERN))
        f->lead = LEAD_NONE;
    if (kind == WORD_TEMPLATE && (f->opt.opt_style & STYLE_TEMPLATE_BODIES) &&
        (f->lead == LEAD_NONE || f->line_start)) {
        f->lead = LEAD_OTHER;
        return format_template(f);
    }
    switch (f->lead) {
    case LEAD_NONE:
        if (f->line_start && is_label_word(f, kind) && copy_label(f, kind))
            return 0;
        if (kind == WORD_NAMESPACE)
            f->lead = LEAD_NAMESPACE;
        else if (kind == WORD_INLINE)
            f->lead = LEAD_INLINE;
        else if (kind == WORD_EXTERN)
            f->lead = LEAD_EXTERN;
        else
            f->lead = LEAD_OTHER;
        break;
    case LEAD_INLINE:
        f->lead = kind == WORD_NAMESPACE ? LEAD_NAMESPACE : LEAD_OTHER;
        break;
    case LEAD_NAMESPACE:
        break;
    default:
        f->lead = LEAD_OTHER;
        break;
    }
    return 0;
}

// The characters that neither begin nor go on with the code of a statement: a
// blank, a newline, what may begin a comment or a directive, and what ends a
// statement or opens or closes a block (those have rules of their own).
static bool is_statement_gap(int c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '/':
    case '#':
    case ';':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

// Any other character of the statement in hand. A namespace keeps its lead up
// to its brace (its name may hold "::" and a macro call); the string after
// extern makes a linkage block, whatever follows it next ends one.
static void take_lead_char(formatter* f) {
    if (is_statement_gap(f->cur_ch))
        return;
    if (f->cur_ch == '"' && f->lead == LEAD_EXTERN) {
        f->lead = LEAD_LINKAGE;
        return;
    }
    if (f->lead != LEAD_NAMESPACE)
        f->lead = LEAD_OTHER;
}

// A namespace or linkage block holds its contents at its own column when the
// style asks for it; the level is pushed all the same.
// A block holds code when it is the body of a keyword or of a function (its
// brace follows a closing bracket), or a block of its own inside code; the
// statement step applies inside it. A switch block with its labels one step in
// stands one step deeper.
block_start start_block(formatter* f, int after_close) {
    int step = f->opt.opt_indent_step;
    if ((f->opt.opt_style & STYLE_FLAT_NAMESPACES) &&
        (f->lead == LEAD_NAMESPACE || f->lead == LEAD_LINKAGE))
        step = 0;
    int marks = f->next_marks;
    f->next_marks = 0;
    if (after_close || ((f->indent_stack[f->indent_depth].marks & MARK_CODE) &&
                        !(f->stmt_open && f->stmt_depth == f->indent_depth)))
        marks |= MARK_CODE;
    if (marks & MARK_SWITCH)
        step += f->opt.opt_indent_step;
    f->lead = LEAD_NONE;
    f->stmt_open = 0;
    return block_start{step, marks};
}

void push_block(formatter* f, block_start b) {
    push_level(f, f->indent + b.step, LEVEL_BLOCK);
    f->indent_stack[f->indent_depth].marks = b.marks;
}

static void open_block(formatter* f, int after_close) {
    block_start b = start_block(f, after_close);
    copy_char(f);
    push_block(f, b);
}

void close_block(formatter* f) {
    if (f->indent_depth == 0)
        report_at_line(f, EMSG_NON_MATCHING);
    pop_level(f);
    f->stmt_open = 0;
}

static void close_brace(formatter* f) {
    close_block(f);
    copy_char(f);
}

// Code of the statement in hand is about to be written: the first code of a
// statement notes where it begins.
static void begin_statement(formatter* f, int word) {
    if (f->stmt_open) {
        f->stmt_word = 0;
        return;
    }
    f->stmt_open = 1;
    f->stmt_depth = f->indent_depth;
    f->stmt_col = f->line_start ? f->indent : f->line_indent;
    f->stmt_line = f->line_no;
    f->stmt_word = word;
}

// The words between a closing bracket and the brace of a function body, and
// the word try, which a body follows directly.
static int keeps_after_close(const formatter* f) {
    static const char* const words[] = {"const", "noexcept", "override", "final",
                                        "mutable", "volatile", "try"};
    for (const char* w : words) {
        if (std::strcmp(f->word_buf, w) == 0)
            return 1;
    }
    return 0;
}

// A character of the statement in hand other than a word: code begins or
// continues the statement, and any but a blank, a newline, a comment or a
// directive comes between a closing bracket and a body's brace.
static void take_statement_char(formatter* f, int* after_close) {
    if (is_statement_gap(f->cur_ch))
        return;
    // At a colon the label rule reads the statement's words first.
    if (f->cur_ch != ':' || !f->stmt_open)
        begin_statement(f, 0);
    *after_close = 0;
}

// One invocation formats one statement; once it meets '{' it owns that block
// and ends at the matching '}', handing inner blocks to nested invocations.
void format_statement(formatter* f) {
    if (!enter_statement(f))
        return;
    int in_block = 0;
    int finished = 0;
    int lead_rules = f->opt.opt_style & STYLE_LEAD_RULES;
    // Without the rules that follow how a statement began, an inner block of
    // this one is one more level of this invocation, as a nested invocation
    // would take it: inner counts those open.
    int inner = 0;
    // The statement step follows each statement's beginning and the closing
    // brackets that may begin a function body.
    int steps = f->opt.opt_statement_step;
    int after_close = 0;
    while (!finished && !f->at_eof) {
        if (f->code_walk && f->word_len == 0) {
            // Inside a block this loop only copies a semicolon, and at the
            // file level too: the next statement begins there as this one
            // would go on (the walk runs only without the rules that follow
            // how a statement began).
            int walk = copy_code(f,
                                 in_block || f->nesting == 1 ? WALK_FROM_BLOCK
                                                             : WALK_FROM_STATEMENT,
                                 in_block ? &inner : nullptr);
            if (f->at_eof)
                break;
            if (walk == WALK_IN_RUN) {
                copy_walked_run(f);
                continue;
            }
        }
        int code = peek_keyword(f);
        if (code != KW_NONE && code != KW_ELSE) {
            format_keyword_statement(f, code);
            f->lead = LEAD_NONE;
            f->stmt_open = 0;
            after_close = 0;
            finished = !in_block;
            continue;
        }
        if (lead_rules && f->word_len > 0 && take_lead_word(f)) {
            f->lead = LEAD_NONE;
            f->stmt_open = 0;
            finished = !in_block;
            continue;
        }
        if (steps && f->word_len > 0) {
            begin_statement(f, 1);
            after_close = keeps_after_close(f) &&
                          (after_close || std::strcmp(f->word_buf, "try") == 0);
        }
        flush_word(f);
        if (f->at_eof)
            break;
        if (lead_rules)
            take_lead_char(f);
        if (steps)
            take_statement_char(f, &after_close);
        switch (f->cur_ch) {
        case ' ':
            if (steps)
                copy_blank(f);
            else
                copy_blank_run(f);
            break;
        case '\t':
            copy_blank(f);
            break;
        case '\n':
            copy_code_newline(f);
            break;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage(f);
            break;
        case '(':
        case '[': {
            // A block inside the run ends a statement of its own.
            int lead = f->lead;
            copy_bracketed(f);
            f->lead = lead;
            after_close = steps;
            break;
        }
        case ')':
        case ']':
            report_at_line(f, EMSG_NON_MATCHING);
            copy_char(f);
            break;
        case ';':
            copy_char(f);
            f->lead = LEAD_NONE;
            f->stmt_open = 0;
            finished = !in_block;
            break;
        case ':':
            copy_char(f);
            // A single word and a colon make a label, which ends the statement.
            if (steps && f->stmt_word && (f->at_eof || f->cur_ch != ':'))
                f->stmt_open = 0;
            f->stmt_word = 0;
            break;
        case '{':
            if (in_block && !lead_rules && !steps) {
                f->next_marks = 0;
                if (enter_statement(f)) {
                    open_block(f, 0);
                    inner++;
                }
            } else if (in_block) {
                f->next_marks = after_close ? MARK_CODE : 0;
                format_statement(f);
            } else {
                open_block(f, after_close);
                in_block = 1;
            }
            after_close = 0;
            break;
        case '}':
            close_brace(f);
            f->lead = LEAD_NONE;
            if (inner > 0) {
                inner--;
                f->nesting--;
            } else {
                finished = 1;
            }
            break;
        default:
            copy_plain(f, CC_CODE_STOP);
            break;
        }
    }
    f->nesting -= 1 + inner;
}

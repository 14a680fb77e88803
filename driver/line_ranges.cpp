// driver/line_ranges.cpp - the line ranges of /r, kept joined and in order.
// Both passes over the command line apply every option, so a range must come
// out the same however often it is added.
#include "driver/line_ranges.h"

#include <cstring>

#include "console/console.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "engine/formatter.h"
#include "platform/dos_memory.h"
#include "platform/dos_process.h"

enum { RANGES_STEP = 16 };  // growth of the range list

// Line numbers saturate here: a range that ends past the text ends with it.
static const long long LINE_NUMBER_MAX = 100000000000000000LL;

static engine_range* range_list;  // the run's ranges; options.engine points here
static int range_room;            // entries allocated at range_list

// Reads the digits at *text (at least one) as a line number of at least 1 and
// moves *text past them; -1 when there are none or the number is 0.
static long long take_line_number(const char** text) {
    const char* p = *text;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');  // at most ten times the limit: no overflow
        if (value > LINE_NUMBER_MAX)
            value = LINE_NUMBER_MAX;
    }
    if (p == *text || value < 1)
        return -1;
    *text = p;
    return value;
}

static int parse_range(const char* arg, engine_range* r) {
    if (arg[2] != ':')
        return -1;
    const char* p = arg + 3;
    r->first = take_line_number(&p);
    if (r->first < 0)
        return -1;
    r->last = r->first;
    if (*p == '-') {
        p++;
        r->last = take_line_number(&p);
        if (r->last < r->first)
            return -1;
    }
    return *p == '\0' ? 0 : -1;
}

[[noreturn]] static void out_of_memory() {
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

// Joins r with the ranges that it overlaps or adjoins and keeps the list in
// order. The list doubles as it grows and the place of r is found by halving,
// so that ranges given in order (as a diff gives its hunks, by the hundred
// thousand) cost no more than their number.
static void insert_range(engine_range r) {
    int count = options.engine.opt_ranges == range_list ? options.engine.opt_range_count : 0;
    if (count == range_room) {
        int step = range_room > RANGES_STEP ? range_room : RANGES_STEP;
        void* grown = dos_grow(range_list, &range_room, step, sizeof(engine_range));
        if (!grown)
            out_of_memory();
        range_list = static_cast<engine_range*>(grown);
    }
    int at = 0;  // the first range that does not end before r begins
    for (int end = count; at < end;) {
        int mid = at + (end - at) / 2;
        if (range_list[mid].last + 1 < r.first)
            at = mid + 1;
        else
            end = mid;
    }
    int past = at;  // the first range past r's end
    while (past < count && range_list[past].first <= r.last + 1) {
        if (range_list[past].first < r.first)
            r.first = range_list[past].first;
        if (range_list[past].last > r.last)
            r.last = range_list[past].last;
        past++;
    }
    std::memmove(range_list + at + 1, range_list + past,
                 static_cast<size_t>(count - past) * sizeof(engine_range));
    range_list[at] = r;
    options.engine.opt_ranges = range_list;
    options.engine.opt_range_count = count - (past - at) + 1;
}

int option_range(const char* arg) {
    engine_range r;
    if (parse_range(arg, &r) != 0)
        return -1;
    insert_range(r);
    return 0;
}

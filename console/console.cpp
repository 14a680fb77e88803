// console/console.cpp - console output, prompts and the string routines.
// Standard output is fully buffered when it is a file or a pipe; it is flushed
// before every write to standard error so that both streams keep their order.
// A worker thread captures its messages instead; the main thread replays them.
#include "console/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos_name.h"

enum { PIECE_HEAD = 9 };  // stream mark and 8 hex digits of length

static FILE* answer_source = nullptr;  // null: standard input
static thread_local console_capture* capture_here = nullptr;
static std::atomic<int> capture_fail_after{-1};  // test hook: growths still to succeed; < 0: off

void set_answer_source(FILE* in) { answer_source = in; }

void set_console_capture(console_capture* capture) { capture_here = capture; }

void console_fail_capture_after(int n) { capture_fail_after.store(n < 0 ? -1 : n); }

static bool hook_says_fail() {
    int left = capture_fail_after.load(std::memory_order_relaxed);
    while (left > 0) {
        if (capture_fail_after.compare_exchange_weak(left, left - 1)) {
            return false;
        }
    }
    return left == 0;
}

// A capture runs on a worker thread, where nothing would catch an exception:
// when its text cannot grow, it keeps what it holds and notes the failure, and
// its printer ends the run there as one thread out of memory would.
static void capture_text(char stream, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (len <= 0 || capture_here->no_memory) {
        return;
    }
    std::string* text = &capture_here->text;
    size_t at = text->size();
    try {
        if (hook_says_fail()) {
            throw std::bad_alloc();
        }
        text->resize(at + PIECE_HEAD + static_cast<size_t>(len) + 1);
    } catch (const std::bad_alloc&) {
        capture_here->no_memory = true;
        return;
    }
    std::snprintf(&(*text)[at], PIECE_HEAD + 1, "%c%08x", stream, static_cast<unsigned>(len));
    std::vsnprintf(&(*text)[at + PIECE_HEAD], static_cast<size_t>(len) + 1, format, args);
    text->resize(at + PIECE_HEAD + static_cast<size_t>(len));
}

void replay_console_capture(console_capture* capture) {
    const std::string& text = capture->text;
    size_t at = 0;
    while (at + PIECE_HEAD <= text.size()) {
        size_t len = std::strtoul(text.substr(at + 1, PIECE_HEAD - 1).c_str(), nullptr, 16);
        const char* bytes = text.data() + at + PIECE_HEAD;
        if (text[at] == '1') {
            std::fflush(stderr);
            std::fwrite(bytes, 1, len, stdout);
        } else {
            std::fflush(stdout);
            std::fwrite(bytes, 1, len, stderr);
            std::fflush(stderr);
        }
        at += PIECE_HEAD + len;
    }
    clear_console_capture(capture);
}

void clear_console_capture(console_capture* capture) {
    capture->text.clear();
    capture->no_memory = false;
}

static void write_err(const char* format, va_list args) {
    if (capture_here != nullptr) {
        capture_text('2', format, args);
        return;
    }
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

void msg_out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (capture_here != nullptr) {
        capture_text('1', format, args);
    } else {
        std::fflush(stderr);
        std::vfprintf(stdout, format, args);
    }
    va_end(args);
}

void msg_err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_err(format, args);
    va_end(args);
}

int out_bytes(const char* data, size_t n) {
    std::fflush(stderr);
    size_t done = std::fwrite(data, 1, n, stdout);
    return done == n && std::fflush(stdout) == 0 ? 0 : -1;
}

void print_centred(FILE* stream, const char* text, int column) {
    std::fflush(stream == stderr ? stdout : stderr);
    int blanks = column - static_cast<int>(std::strlen(text)) / 2;
    for (int i = 0; i < blanks; i++) {
        std::fputc(' ', stream);
    }
    std::fputs(text, stream);
    if (stream == stderr) {
        std::fflush(stderr);
    }
}

// Reads byte by byte rather than with fgets, so that a NUL byte in the input
// cannot hide the length of what was read.
int read_answer(char* buf, int size) {
    if (size < 1) {
        return -1;
    }
    FILE* in = answer_source != nullptr ? answer_source : stdin;
    int len = 0;
    while (len < size - 1) {
        int c = std::getc(in);
        if (c == EOF) {
            break;
        }
        buf[len++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buf[len] = '\0';
    return len == 0 && size > 1 ? -1 : len;
}

int ask_choice(const char* allowed, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_err(format, args);
    va_end(args);

    char answer[4];
    if (read_answer(answer, sizeof answer) < 0) {
        return -2;
    }
    trim_right(answer);
    lower_string(answer);
    if (answer[0] == '\0') {
        return -1;
    }
    const char* hit = std::strchr(allowed, answer[0]);
    return hit == nullptr ? -1 : static_cast<int>(hit - allowed);
}

int trim_right(char* text) {
    int len = static_cast<int>(std::strlen(text));
    while (len > 0 && static_cast<signed char>(text[len - 1]) <= 32) {
        len--;
    }
    text[len] = '\0';
    return len;
}

void lower_string(char* text) {
    for (; *text != '\0'; text++) {
        *text = dos_lower(*text);
    }
}

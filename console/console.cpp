// console/console.cpp - console output, prompts and the string routines.
// Standard output is fully buffered when it is a file or a pipe; it is flushed
// before every write to standard error so that both streams keep their order.
#include "console/console.h"

#include <cstdarg>
#include <cstring>

#include "platform/dos_name.h"

static FILE* answer_source = nullptr;  // null: standard input

void set_answer_source(FILE* in) { answer_source = in; }

static void write_err(const char* format, va_list args) {
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

void msg_out(const char* format, ...) {
    std::fflush(stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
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

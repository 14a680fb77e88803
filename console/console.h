// console/console.h - console output, prompts and the string routines that
// both programs use. Every message of kolv and kolvinst goes through here.
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <cstdio>
#include <string>

// printf-style output to standard output and to standard error.
void msg_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void msg_err(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What msg_out and msg_err of one thread printed while a capture was set there:
// the bytes of both streams in order, each piece marked with its stream.
struct console_capture {
    std::string text;  // pieces of one stream each: a '1' or '2', a length of 8 hex digits, the bytes
    bool no_memory = false;  // text could not grow: the pieces from that one on are lost
};
// From now on msg_out and msg_err of the calling thread append to capture; null
// makes them write again.
void set_console_capture(console_capture* capture);
// Writes what capture holds to the streams it was meant for, in order, as
// msg_out and msg_err would have, and empties it.
void replay_console_capture(console_capture* capture);
// Empties capture, and forgets that it ran out of memory.
void clear_console_capture(console_capture* capture);
// Test hook: the growth of a capture after the next n fails as if no memory were
// left, and every one after it; n < 0 switches the hook off (the default).
void console_fail_capture_after(int n);

// Writes n bytes to standard output as they are (NUL bytes included) and flushes.
// Returns 0, or -1 when writing failed.
int out_bytes(const char* data, size_t n);

// Writes column - length(text) / 2 blanks (none when that is not positive), then
// text as it stands; the length counts a trailing newline.
void print_centred(FILE* stream, const char* text, int column);

// Reads one answer line of at most size - 1 bytes from standard input, stopping
// after a newline; the rest of a longer line is left for the next read.
// Returns the length read, or -1 when standard input has ended.
int read_answer(char* buf, int size);
// Answers come from in from now on; null gives standard input back (the default).
void set_answer_source(FILE* in);

// Prints the prompt on standard error and reads an answer of at most 3 characters
// (trimmed, lower-cased). Returns the position in allowed of the answer's first
// character, -1 when there is none (always -1 for an empty allowed), and -2 when
// standard input has ended.
int ask_choice(const char* allowed, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Removes trailing bytes that, taken as signed 8-bit values, are 32 or less (blank,
// controls and every byte from 128 on); returns the new length.
int trim_right(char* text);
// Replaces A to Z by a to z in place; every other byte stays.
void lower_string(char* text);

#endif

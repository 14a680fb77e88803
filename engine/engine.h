// engine/engine.h - the engine's entry point: formats a text in memory.
// A program that links the engine library formats a buffer like this:
//
//     #include "engine/engine.h"
//
//     engine_options opt = default_engine_options();
//     opt.opt_indent_step = 2;
//     std::string out;
//     std::vector<engine_message> msgs;
//     if (format_text(src.data(), src.size(), &opt, &out, &msgs) == FORMAT_OK)
//         ...  // out holds the text kolv would write; msgs its messages
//     for (const engine_message& m : msgs)
//         std::printf(engine_message_text(m.msg), m.line);  // as kolv prints it
//
// Calls in different threads share nothing and may run at once.
#ifndef ENGINE_ENGINE_H
#define ENGINE_ENGINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "engine/formatter.h"

// One message of a pass.
struct engine_message {
    int msg;         // EMSG_ code
    long long line;  // input line it names; 0 for the messages without a line
};

// The result of format_text.
enum format_result {
    FORMAT_OK = 0,         // the whole text was formatted
    FORMAT_TOO_DEEP = 1,   // cut short at the nesting limit; kolv keeps such a source
    FORMAT_NO_MEMORY = 2,  // memory ran out; out and msgs are incomplete
};

// Formats the n bytes at in as kolv formats a file: a text stream (CR LF and LF
// line ends kept line by line, the text ends at a Ctrl-Z, which is copied with
// all after it unchanged), with the options opt (null: the defaults). *out is
// replaced by the formatted text; each message is appended to *msgs, which may
// be null.
[[nodiscard]] format_result format_text(const char* in, size_t n, const engine_options* opt,
                                        std::string* out, std::vector<engine_message>* msgs);

// The text of the engine's message msg (an EMSG_ code) as kolv prints it: a
// printf format that takes the line as a long long where the message names one
// ("\tnon matching brackets/braces at line %lld\n"), and "" for any other code.
const char* engine_message_text(int msg);

#endif

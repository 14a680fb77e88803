// tests/consumer/main.cpp - formats a text with the engine alone and prints it,
// then its messages as kolv words them.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"

int main() {
    const std::string text = "int f(int a)\n{\nif (a)\nreturn g(a,\n1);\nreturn 0;\n}\n}\n";
    engine_options opt = default_engine_options();
    opt.opt_indent_step = 2;
    opt.opt_use_tabs = 0;
    std::string out;
    std::vector<engine_message> msgs;
    if (format_text(text.data(), text.size(), &opt, &out, &msgs) != FORMAT_OK)
        return 1;
    std::fputs(out.c_str(), stdout);
    for (const engine_message& m : msgs)
        std::printf(engine_message_text(m.msg), m.line);
    return 0;
}

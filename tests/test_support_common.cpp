// tests/test_support_common.cpp - the helpers of test_support.h that are the same
// on every host: whole-file reads and writes, and the texts that kolv prints.
#include "tests/test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

// Reads and writes whole files in binary mode, so that no line end is changed on any host, and
// holds the expected texts as constants built once at the first call.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    f << text;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Gives a marker instead of throwing, so a comparison simply fails and shows it.
    if (!f)
        return "<missing>";
    std::ostringstream s;
    // An empty file inserts nothing and sets the fail bit of s, but str() still gives "".
    s << f.rdbuf();
    return s.str();
}

const std::string& kolv_banner() {
    static const std::string text = "\n\n" + std::string(30, ' ') + "KOLV v2.22\n" +
                                    std::string(19, ' ') + "beautifier for C/C++ source code\n" +
                                    "\n\n";
    return text;
}

const std::string& kolv_usage() {
    static const std::string text =
        "\nsyntax:\nKOLV source_file [ /a ] [ /bn | /b:ext ] [ /cn | /ci:n ] [ /help ] [ /i:n ] "
        "[ /s:n ] [ /t:n ] [ /tn ]\n\n";
    return text;
}

const std::string& kolv_prompt() {
    static const std::string text = "write updates to file? (y=yes, n=no, a=all, q=quit) ";
    return text;
}

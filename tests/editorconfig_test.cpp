// tests/editorconfig_test.cpp - the .editorconfig reader beyond what the core
// tests ask: the lines it reports, and globs at their edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/editorconfig.h"

TEST(EditorConfig, ReportsBadAndLongLinesWithTheirNumbers) {
    std::string text = "\xEF\xBB\xBF" "root = TRUE\r\n"
                       "[*.c] ; C files\n"
                       "=value\n"
                       "indent_size = 2\n"
                       "no equals sign\n" +
                       std::string(EC_LINE_MAX + 1, 'k') + "=v\n" +
                       std::string("k=a\0b\n", 6) + "[unclosed\n";
    ec_file f;
    ec_parse(text.data(), text.size(), &f);
    EXPECT_TRUE(f.root);
    ASSERT_EQ(f.sections.size(), 1u);
    EXPECT_EQ(f.sections[0].glob, "*.c");
    ASSERT_EQ(f.sections[0].properties.size(), 1u);
    EXPECT_EQ(f.sections[0].properties[0].line, 4);
    std::vector<std::pair<long long, int>> got;
    for (const ec_problem& p : f.problems) {
        got.push_back({p.line, p.code});
    }
    std::vector<std::pair<long long, int>> want = {
        {3, EC_BAD_LINE}, {5, EC_BAD_LINE}, {6, EC_LONG_LINE}, {7, EC_BAD_LINE}, {8, EC_BAD_LINE}};
    EXPECT_EQ(got, want);
}

TEST(EditorConfig, GlobsAtTheirEdges) {
    struct Case {
        const char* glob;
        const char* path;
        bool match;
    };
    const std::string stars = std::string(200, '*') + "a*a*a*a*a*a*a*a*a*a*b";
    const std::string long_name(3000, 'a');
    // Nested deeper than the reader follows: the braces stand for themselves.
    const std::string nested = std::string(5000, '{') + "a" + std::string(5000, '}');
    const Case cases[] = {
        {"**x[!a]y", "x/y", false},      // a class never matches the separator
        {"**x[!a]y", "q/xby", true},
        {"a/**/b", "a/b", true},         // "**" between separators: no directory too
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "ab", false},
        {"{-5..-1}.c", "-3.c", true},
        {"{-5..-1}.c", "-0.c", false},
        {"{0..9}", "0", true},
        {"{0..9}", "00", false},
        {"x\\", "x\\", true},            // a backslash at the end stands for itself
        {"{a,b}{1..3}", "b2", true},
        {"{a,b}{1..3}", "c2", false},
        {stars.c_str(), long_name.c_str(), false},
        {nested.c_str(), nested.c_str(), true},
        {"*.{c,h}", "dir/x.h", true},     // no '/': the file's name alone decides
        {"dir/*.c", "sub/dir/x.c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.glob).substr(0, 40) + " " + std::string(c.path).substr(0, 20));
        ec_section s;
        ec_compile_glob(c.glob, &s);
        std::string path = c.path;
        std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        EXPECT_EQ(ec_section_matches(&s, path.c_str(), name.c_str()), c.match);
    }
}

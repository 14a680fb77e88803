// driver/editorconfig.h - the reader of .editorconfig files.
// Parses one file's text into its sections, each with its glob compiled, and
// resolves the properties of a path from the files of its directory chain.
// Works on text and paths in memory only; the caller finds and reads the files.
#ifndef DRIVER_EDITORCONFIG_H
#define DRIVER_EDITORCONFIG_H

#include <cstddef>
#include <string>
#include <vector>

enum {
    EC_LINE_MAX = 16384,     // longest line read; a longer one is reported and skipped
    EC_FILE_MAX = 262144,    // largest file read; a larger one is not read at all
};

// What is wrong with a line.
enum {
    EC_BAD_LINE = 1,      // neither a section, a setting, a comment nor blank
    EC_LONG_LINE = 2,     // longer than EC_LINE_MAX
};

// One step of a compiled glob; the steps form a graph that is walked with a
// set of states, so that a match costs at most steps times path length.
struct ec_step {
    int kind;             // EC_STEP_ code (editorconfig.cpp)
    int next;             // the step after this one
    int alt;              // the other branch of a split
    unsigned char byte;   // the byte of a literal step
    int set;              // index of the byte set of a class step
    long long low;        // the bounds of a number step
    long long high;
};

struct ec_property {
    std::string key;      // lower case
    std::string value;    // lower case for the properties that editors define
    long long line;
};

struct ec_section {
    std::string glob;                 // the section name as written
    std::vector<ec_step> steps;       // the glob, matched against the path below the file
    int start;                        // the first step; step 0 is the match
    bool has_numbers;                 // a step matches a number range
    std::vector<std::vector<unsigned char> > sets;  // 256 flags for each class step
    bool by_name;                     // no '/' and no "**": the file's name alone decides
    std::vector<ec_property> properties;
};

struct ec_problem {
    long long line;
    int code;             // EC_BAD_LINE or EC_LONG_LINE
};

struct ec_file {
    bool root;                        // root = true stood before the first section
    std::vector<ec_section> sections;
    std::vector<ec_problem> problems;  // in the order of the lines
};

// Parses len bytes of an .editorconfig text (a UTF-8 byte order mark, LF or CR
// LF line ends) into *file, which starts empty.
void ec_parse(const char* text, size_t len, ec_file* file);

// Compiles glob into section's steps, as the file's sections are.
void ec_compile_glob(const std::string& glob, ec_section* section);

// Whether section's glob matches path, the file's path below the directory of
// the .editorconfig ("a/b.c"), and name, its last part.
bool ec_section_matches(const ec_section* section, const char* path, const char* name);

// The properties of a path, in the order in which each key was first set.
typedef std::vector<ec_property> ec_properties;

// Sets in *props every property of the sections of file that match path (as
// ec_section_matches), the later settings over the earlier ones.
void ec_apply_file(const ec_file* file, const char* path, const char* name, ec_properties* props);

// The defaults that follow from the properties set, for a reader of the
// format's version major.minor.patch: indent_size "tab" from indent_style tab
// (from 0.9.0 on), tab_width from a number of indent_size, indent_size from
// tab_width where it is "tab".
void ec_add_defaults(ec_properties* props, int major, int minor, int patch);

// The value of key in props, or null.
const std::string* ec_find(const ec_properties* props, const char* key);

#endif

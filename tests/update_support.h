// tests/update_support.h - one file of the working directory handed to the
// update as the search hands it over: the entry in its open directory, with
// the identity it had when it was found.
#ifndef TESTS_UPDATE_SUPPORT_H
#define TESTS_UPDATE_SUPPORT_H

#include <string>

#include "platform/dos_dir.h"

class CwdEntry {
public:
    // Opens the working directory and notes the identity of the entry name
    // (spelt as on disk; none when it is not there, as if it went after the
    // listing); current_path names it from now on.
    explicit CwdEntry(const char* name);
    ~CwdEntry();
    CwdEntry(const CwdEntry&) = delete;
    CwdEntry& operator=(const CwdEntry&) = delete;
    // Updates it as a run of its own; returns what process_entry returned.
    int update();

private:
    std::string name_;
    dos_dir dir_;
    dos_file_id id_;
    bool open_;
};

// The same in one step.
int update_in_cwd(const char* name);

#endif

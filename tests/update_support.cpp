// tests/update_support.cpp - one file of the working directory handed to the update.
#include "tests/update_support.h"

#include <cstdio>

#include "driver/update.h"
#include "tests/test_support.h"

// Opens the working directory and looks up the entry's identity once, on construction; each update
// then hands both to process_entry, or returns -1 if the directory did not open.
CwdEntry::CwdEntry(const char* name) : name_(name), id_(), open_(false) {
    open_ = dos_dir_open("", &dir_) == DOS_OK;
    if (open_ && !file_identity(name, &id_.dev, &id_.ino)) {
        // Clears whatever a failed lookup left, so a missing entry has the zero identity.
        id_ = dos_file_id();
    }
}

CwdEntry::~CwdEntry() {
    if (open_) {
        dos_dir_close(&dir_);
    }
}

int CwdEntry::update() {
    if (!open_) {
        return -1;
    }
    RunRecord run;
    begin_update_run(run.get());
    return update_in(run.get());
}

int CwdEntry::update_in(update_run* run) {
    if (!open_) {
        return -1;
    }
    std::snprintf(run->path, DOS_PATH_MAX, "%s", name_.c_str());
    return process_entry(run, &dir_, name_.c_str(), &id_, &options.engine);
}

int update_in_cwd(const char* name) {
    CwdEntry entry(name);
    return entry.update();
}

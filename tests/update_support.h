// tests/update_support.h - one file of the working directory handed to the
// update as the search hands it over: the entry in its open directory, with
// the identity it had when it was found.
#ifndef TESTS_UPDATE_SUPPORT_H
#define TESTS_UPDATE_SUPPORT_H

#include <memory>
#include <string>

#include "driver/update.h"
#include "platform/dos_dir.h"

// A run's record of its own, value-initialised on the heap (it holds a
// thread's streams) and freed with the run.
class RunRecord {
public:
    RunRecord() : run_(new update_run()) {}
    ~RunRecord() { end_update_run(run_.get()); }
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;
    update_run* get() { return run_.get(); }
    update_run* operator->() { return run_.get(); }

private:
    std::unique_ptr<update_run> run_;
};

class CwdEntry {
public:
    // Opens the working directory and notes the identity of the entry name
    // (spelt as on disk; none when it is not there, as if it went after the
    // listing); the run's path names it when it is updated.
    explicit CwdEntry(const char* name);
    ~CwdEntry();
    CwdEntry(const CwdEntry&) = delete;
    CwdEntry& operator=(const CwdEntry&) = delete;
    // Updates it as a run of its own; returns what process_entry returned.
    int update();
    // Updates it as the next file of the run that run has begun.
    int update_in(update_run* run);

private:
    std::string name_;
    dos_dir dir_;
    dos_file_id id_;
    bool open_;
};

// The same in one step.
int update_in_cwd(const char* name);

#endif

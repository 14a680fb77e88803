// tests/dos_process_test.cpp - early ends delete the registered temporary file:
// a signal ends the process with 128 + signal, a held signal waits for the release,
// and dos_exit flushes and exits with its status.
#include "platform/dos_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_entry.h"
#include "platform/dos_status.h"
#include "tests/test_support.h"

// Registers name of the directory dir_path (the caller's, in the child) as the
// temporary file; ends the child with status 3 when the directory cannot be opened.
static void register_in(const std::string& dir_path, const char* name) {
    static dos_dir d;  // stays open while the file is registered
    if (dos_dir_open(child_dir(dir_path).c_str(), &d) != DOS_OK)
        _exit(3);
    dos_register_temp_at(&d, name);
}

// Runs body in a child process and returns its exit status, or 128 + signal;
// body names the directory dir by child_dir(dir).
template <class F>
static int in_child(const std::string& dir, F body) {
    return run_in_child([](void* ctx) { (*static_cast<F*>(ctx))(); }, &body, dir);
}

// On Windows the signals of POSIX are the console's Ctrl-C and Ctrl-Break
// events, which a test without a console cannot send.
static const char* const kNoSignals =
    "POSIX signals; on Windows the console's events, which a test has no console to send";

// Each signal that ends a run deletes the registered file.
TEST(DosProcess, SignalDeletesRegisteredFile) {
    if (host_is_windows()) {
        GTEST_SKIP() << kNoSignals;
    }
#ifndef _WIN32
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        std::string temp = dir / "prog.$00";
        std::string keep = dir / "prog.c";
        write_file(temp, "partial");
        write_file(keep, "source");
        int status = in_child(dir.path(), [&] {
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            dos_install_signal_cleanup();
            register_in(dir.path(), "prog.$00");
            raise(sig);
            _exit(4);
        });
        EXPECT_EQ(status, 128 + sig);
        EXPECT_FALSE(file_exists(temp));
        EXPECT_TRUE(file_exists(keep));
    }
#endif
}

TEST(DosProcess, HeldSignalWaitsForRelease) {
    if (host_is_windows()) {
        GTEST_SKIP() << kNoSignals;
    }
#ifndef _WIN32
    TempDir dir;
    std::string temp = dir / "x.$00";
    std::string marker = dir / "marker";
    write_file(temp, "partial");
    int status = in_child(dir.path(), [&] {
        dos_install_signal_cleanup();
        register_in(dir.path(), "x.$00");
        dos_hold_signals();
        raise(SIGTERM);
        write_file(marker, "reached");  // the held signal has not ended the process
        dos_release_signals();
        _exit(4);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(read_file(marker), "reached");
    EXPECT_FALSE(file_exists(temp));
#endif
}

// A signal that the thread had blocked before the hold stays blocked after the
// release, and a hold inside a hold keeps the signals held until the outer one
// is released.
TEST(DosProcess, ReleaseGivesBackTheMaskBeforeTheHold) {
    if (host_is_windows()) {
        GTEST_SKIP() << kNoSignals;
    }
#ifndef _WIN32
    auto blocked = [](int sig) {
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        return sigismember(&now, sig) == 1;
    };
    int status = in_child("", [&] {
        sigset_t hup;
        sigemptyset(&hup);
        sigaddset(&hup, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &hup, nullptr);
        dos_hold_signals();
        dos_hold_signals();
        dos_release_signals();
        if (!blocked(SIGTERM) || !blocked(SIGHUP))
            _exit(2);  // the inner release let the signals through
        dos_release_signals();
        if (blocked(SIGTERM))
            _exit(3);  // the outer release kept them held
        if (!blocked(SIGHUP))
            _exit(4);  // the release unblocked what the caller had blocked
        dos_release_signals();  // one release too many changes nothing
        if (!blocked(SIGHUP) || blocked(SIGTERM))
            _exit(5);
    });
    EXPECT_EQ(status, 0);
#endif
}

TEST(DosProcess, ClearedRegistrationKeepsFile) {
    if (host_is_windows()) {
        GTEST_SKIP() << kNoSignals;
    }
#ifndef _WIN32
    TempDir dir;
    std::string temp = dir / "x.$00";
    write_file(temp, "now the source");
    int status = in_child(dir.path(), [&] {
        dos_install_signal_cleanup();
        register_in(dir.path(), "x.$00");
        dos_clear_temp(0);
        raise(SIGINT);
    });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_TRUE(file_exists(temp));
#endif
}

TEST(DosProcess, ExitFlushesDeletesAndKeepsStatus) {
    TempDir dir;
    std::string temp = dir / "x.$01";
    write_file(temp, "partial");
    int status = in_child(dir.path(), [&] {
        register_in(dir.path(), "x.$01");
        freopen((child_dir(dir.path()) + "/out").c_str(), "w", stdout);
        printf("buffered");
        dos_exit(1);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir / "out"), "buffered");
    EXPECT_FALSE(file_exists(temp));
}

// The temporary file and a second name of the source (the backup in the making)
// are registered in slots of their own: an early end, by a signal or by
// dos_exit, deletes both, and clearing the second name's slot keeps it without
// keeping the temporary file. The source is never touched.
TEST(DosProcess, SecondNameIsRegisteredBesideTheTemporaryFile) {
    // On Windows an early end is by dos_exit only (see kNoSignals).
    for (bool by_exit : {false, true}) {
        if (!by_exit && host_is_windows())
            continue;
        for (bool cleared : {false, true}) {
            SCOPED_TRACE(std::string(by_exit ? "exit" : "signal") + (cleared ? ", cleared" : ""));
            TempDir dir;
            write_file(dir / "x.c", "old text");
            int status = in_child(dir.path(), [&] {
                dos_install_signal_cleanup();
                dos_dir d;
                dos_stream out;
                if (dos_dir_open(child_dir(dir.path()).c_str(), &d) != DOS_OK ||
                    dos_create_temp_at(&d, "x.$00", 0, DOS_TEXT, &out) != DOS_OK ||
                    dos_link_temp_at(&d, "x.c", "x.$01", DOS_LINK_SLOT) != DOS_OK)
                    _exit(3);
                if (cleared)
                    dos_clear_temp(DOS_LINK_SLOT);
                if (by_exit)
                    dos_exit(1);
                raise(SIGTERM);
                _exit(4);
            });
            EXPECT_EQ(status, by_exit ? 1 : 128 + SIGTERM);
            EXPECT_FALSE(file_exists(dir / "x.$00"));
            EXPECT_EQ(file_exists(dir / "x.$01"), cleared);
            EXPECT_EQ(read_file(dir / "x.c"), "old text");
        }
    }
}

// The name that another run makes anew in outlives_end; set in the child only.
static std::string new_file;

// Runs after the early end has deleted the registered files, while the thread
// that made the file in slot 1 could still run on: by then another run may
// have made a new file of that name, which taking the slot must leave alone.
static void outlives_end() {
    write_file(new_file, "another run's");
    _exit(dos_take_temp(1) ? 4 : 0);
}

// A registered file is taken for its deletion once: the take reports it only
// while the slot still names it, and never after an early end deleted it.
TEST(DosProcess, TakeReportsOnlyAFileStillRegistered) {
    TempDir dir;
    int status = in_child(dir.path(), [&] {
        dos_dir end_dir;
        dos_stream out;
        new_file = child_dir(dir.path()) + "/x.$01";
        if (dos_dir_open(child_dir(dir.path()).c_str(), &end_dir) != DOS_OK ||
            dos_create_temp_at(&end_dir, "x.$00", 1, DOS_TEXT, &out) != DOS_OK ||
            dos_close(&out) != DOS_OK)
            _exit(3);
        if (dos_take_temp(3))
            _exit(5);  // a slot that names nothing
        if (!dos_take_temp(1))
            _exit(6);  // the file just made
        if (dos_delete_at(&end_dir, "x.$00") != DOS_OK)
            _exit(3);
        dos_clear_temp(1);
        if (dos_take_temp(1))
            _exit(7);  // taken twice
        if (dos_create_temp_at(&end_dir, "x.$01", 1, DOS_TEXT, &out) != DOS_OK ||
            dos_close(&out) != DOS_OK)
            _exit(3);
        std::atexit(outlives_end);
        dos_exit(1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(file_exists(dir / "x.$00"));
    EXPECT_TRUE(file_exists(dir / "x.$01"));  // the new file of the name
}

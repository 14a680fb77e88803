// tests/dos_stream_test.cpp - text and binary streams: CR LF and lone CR, the
// Ctrl-Z end with the rest copied unchanged, CR at a buffer boundary, the line end
// of the written text, read and write failures, streams over memory and over pipes.
#include "platform/dos_stream.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos_entry.h"
#include "platform/dos_memfile.h"
#include "platform/dos_memory.h"
#include "tests/test_support.h"

// Runs dos_stream through its public calls and checks both the decoded text and the state fields
// eol, ctrl_z and error. The typical path writes raw bytes to a TempDir, reads them with dos_getc
// until DOS_EOF, and compares the result. Copying tests also point the writer's eol_model at the
// reader before the first dos_putc, so that each newline is written while the reader still stands
// on it. dos_copy_rest then follows the read loop, with both streams still open, and the output is
// compared after the writer is closed.
static std::string read_all(dos_stream* s) {
    std::string got;
    // c stays an int so that byte 0xff, which the "all bytes" case reads, is compared with DOS_EOF
    // before it is narrowed to char.
    for (int c; (c = dos_getc(s)) != DOS_EOF;)
        got += (char)c;
    return got;
}

// Creates the new file name in the directory dir_path for writing.
static int create_file(const std::string& dir_path, const std::string& name, int mode,
                       dos_stream* s) {
    dos_dir dir;
    int rc = dos_dir_open(dir_path.c_str(), &dir);
    if (rc != DOS_OK)
        return rc;
    rc = dos_create_new_at(&dir, name.c_str(), mode, s);
    // Closed whether or not the creation succeeded, and before the caller writes: the new stream
    // has to work without its directory being open.
    dos_dir_close(&dir);
    return rc;
}

TEST(DosStream, TextReading) {
    struct Case {
        const char* name;
        std::string input, expected;
        // eol is the kind of the last line end read, so "a\r\nb\n" leaves DOS_EOL_LF. Line ends
        // behind a Ctrl-Z do not count: "ab\x1a\r\ncd" leaves DOS_EOL_NONE.
        int eol, ctrl_z;
    } cases[] = {
        {"crlf", "a\r\nb\r\n", "a\nb\n", DOS_EOL_CRLF, 0},
        {"lf then crlf", "a\nb\r\n", "a\nb\n", DOS_EOL_CRLF, 0},
        {"crlf then lf", "a\r\nb\n", "a\nb\n", DOS_EOL_LF, 0},
        {"lone cr is a byte", "a\rb\n\r", "a\rb\n\r", DOS_EOL_LF, 0},
        {"cr cr lf", "a\r\r\n", "a\r\n", DOS_EOL_CRLF, 0},
        {"ctrl-z ends", "ab\x1a\r\ncd", "ab", DOS_EOL_NONE, 1},
        {"no line end", "x", "x", DOS_EOL_NONE, 0},
        {"empty", "", "", DOS_EOL_NONE, 0},
        {"all bytes", std::string("\0\xff\x7f\n", 4), std::string("\0\xff\x7f\n", 4),
         DOS_EOL_LF, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "in.c", c.input);
        dos_stream s;
        ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &s), DOS_OK);
        EXPECT_EQ(read_all(&s), c.expected);
        // The end must repeat: a further read gives DOS_EOF again, even when bytes remain behind a
        // Ctrl-Z.
        EXPECT_EQ(dos_getc(&s), DOS_EOF);
        EXPECT_EQ(s.eol, c.eol);
        EXPECT_EQ(s.ctrl_z, c.ctrl_z);
        EXPECT_FALSE(s.error);
        EXPECT_EQ(dos_close(&s), DOS_OK);
    }
}

TEST(DosStream, CrAtBufferBoundary) {
    TempDir dir;
    // Counted in blocks of DOS_BUF_SIZE, the CR is the last byte but one of the first block, then
    // its last byte with the LF in the next block, then the first byte of the second block. The "+
    // 0" makes the third element the same kind of expression as the others, since a braced list
    // needs one element type.
    for (int before : {DOS_BUF_SIZE - 2, DOS_BUF_SIZE - 1, DOS_BUF_SIZE + 0}) {
        for (const char* tail : {"\r\ny", "\rz"}) {
            SCOPED_TRACE(std::to_string(before) + (tail[1] == '\n' ? " crlf" : " lone cr"));
            std::string text(before, 'x');
            write_file(dir / "in.c", text + tail);
            dos_stream s;
            ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &s), DOS_OK);
            EXPECT_EQ(read_all(&s), text + (tail[1] == '\n' ? "\ny" : "\rz"));
            EXPECT_EQ(dos_close(&s), DOS_OK);
        }
    }
}

// A look-ahead near the end of the buffer reads behind it; the bytes then read
// as they would have, CR LF pairs and a Ctrl-Z with its rest included.
TEST(DosStream, PeekReadsAheadAcrossTheBuffer) {
    std::string text;
    for (int i = 0; text.size() < 3 * DOS_BUF_SIZE; i++)
        text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    text += "\x1atail\r\n";
    std::string expected;
    // Reading text[i + 1] stays in range because the Ctrl-Z that stops the loop is still ahead.
    for (size_t i = 0; text[i] != '\x1a'; i++)
        if (!(text[i] == '\r' && text[i + 1] == '\n'))
            expected += text[i];
    for (int want : {1, 256, (int)DOS_BUF_SIZE}) {
        SCOPED_TRACE(want);
        TempDir dir;
        write_file(dir / "in.c", text);
        dos_stream in, out;
        ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &in), DOS_OK);
        ASSERT_EQ(create_file(dir.path(), "in.$00", DOS_TEXT, &out), DOS_OK);
        out.eol_model = &in;
        std::string got;
        // Offset in the undecoded text, needed because dos_peek_bytes is compared with raw bytes
        // while dos_getc hands out decoded ones.
        size_t raw = 0;  // bytes of text consumed
        for (int ch; (ch = dos_getc(&in)) != DOS_EOF;) {
            got += (char)ch;
            raw += ch == '\n' && in.eol == DOS_EOL_CRLF ? 2 : 1;
            dos_putc(&out, ch);
            // Peeks at every 997th character, and at each of the sizes from 0 to 299 past a
            // multiple of 65521, so that consecutive positions are tried as well as scattered
            // ones.
            if (got.size() % 997 == 0 || got.size() % 65521 < 300) {
                int n;
                const unsigned char* p = dos_peek_bytes(&in, want, &n);
                // Fewer than want bytes are allowed only when the text itself has fewer left; the
                // Ctrl-Z and its tail count as left.
                ASSERT_GE(n, (int)std::min((size_t)want, text.size() - raw));
                // All n bytes are checked, also those beyond want, and they must be raw: a CR LF
                // pair shows both its bytes.
                ASSERT_EQ(text.substr(raw, (size_t)n), std::string((const char*)p, (size_t)n));
            }
        }
        EXPECT_EQ(expected, got);
        EXPECT_EQ(dos_copy_rest(&in, &out), DOS_OK);
        EXPECT_EQ(dos_close(&out), DOS_OK);
        EXPECT_EQ(dos_close(&in), DOS_OK);
        EXPECT_EQ(text, read_file(dir / "in.$00"));
    }
}

TEST(DosStream, CtrlZAndRestCopiedUnchanged) {
    struct Case {
        const char* name;
        // rest starts with the Ctrl-Z. In the short case it holds a bare LF after a head that
        // ended in CR LF, so a copy that converted newlines by the model would turn it into CR LF
        // and fail.
        std::string head, rest;
    } cases[] = {
        {"short", "int a;\r\n", "\x1a\r\nrest\n\x1a"},
        {"at boundary, long rest", std::string(DOS_BUF_SIZE - 1, 'x'),
         "\x1a" + std::string(3 * DOS_BUF_SIZE, '\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "in.c", c.head + c.rest);
        dos_stream in, out;
        ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &in), DOS_OK);
        ASSERT_EQ(create_file(dir.path(), "in.$00", DOS_TEXT, &out), DOS_OK);
        out.eol_model = &in;
        for (int ch; (ch = dos_getc(&in)) != DOS_EOF;)
            dos_putc(&out, ch);
        EXPECT_EQ(in.ctrl_z, 1);
        // Has to come after the loop has met the Ctrl-Z and before either stream is closed.
        EXPECT_EQ(dos_copy_rest(&in, &out), DOS_OK);
        EXPECT_EQ(dos_close(&out), DOS_OK);
        EXPECT_EQ(dos_close(&in), DOS_OK);
        EXPECT_EQ(read_file(dir / "in.$00"), c.head + c.rest);
    }
}

TEST(DosStream, CopyRestWithoutCtrlZCopiesNothing) {
    TempDir dir;
    write_file(dir / "in.c", "a\n");
    dos_stream in, out;
    ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &in), DOS_OK);
    ASSERT_EQ(create_file(dir.path(), "out", DOS_TEXT, &out), DOS_OK);
    // The decoded text is thrown away, so anything found in the output could only come from
    // dos_copy_rest.
    read_all(&in);
    EXPECT_EQ(dos_copy_rest(&in, &out), DOS_OK);
    EXPECT_EQ(dos_close(&in), DOS_OK);
    EXPECT_EQ(dos_close(&out), DOS_OK);
    EXPECT_EQ(read_file(dir / "out"), "");
}

// A line copied while its reader stands on its newline keeps its own line end.
TEST(DosStream, NewlinesFollowTheLastLineEndRead) {
    struct Case {
        const char* name;
        const char* model;  // null: no model stream
        const char* expected;
    } cases[] = {
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lf", "a\nb\n", "a\nb\n"},
        {"mixed", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n"},
        {"no model", nullptr, "a\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dos_stream in, out;
        ASSERT_EQ(create_file(dir.path(), "out", DOS_TEXT, &out), DOS_OK);
        if (c.model) {
            write_file(dir / "in.c", c.model);
            ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &in), DOS_OK);
            out.eol_model = &in;
            // Each newline is put before the next byte is read. For the mixed input, in.eol is CR
            // LF, then LF, then CR LF at the three calls; reading the whole text first would give
            // every newline the last kind.
            for (int ch; (ch = dos_getc(&in)) != DOS_EOF;)
                dos_putc(&out, ch);
            EXPECT_EQ(dos_close(&in), DOS_OK);
        } else {
            for (const char* p = "a\nb\n"; *p; p++)
                dos_putc(&out, *p);
        }
        EXPECT_EQ(dos_close(&out), DOS_OK);
        EXPECT_EQ(read_file(dir / "out"), c.expected);
    }
}

TEST(DosStream, WriteFailureUnderFileSizeLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit (RLIMIT_FSIZE) set in a forked child is POSIX only";
#else
    TempDir dir;
    // The limit is set in a child because it holds for the whole process, and an unprivileged
    // process cannot raise its hard limit again.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with
        // an error the stream can record.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &rl);
        dos_stream out;
        // _exit skips the destructors and exit handlers, so the child neither removes the TempDir
        // its parent still uses nor runs gtest's cleanup. Status 2 means the file was not created,
        // 3 that the failure was not reported.
        if (create_file(dir.path(), "big.$00", DOS_TEXT, &out) != DOS_OK)
            _exit(2);
        for (int i = 0; i < 3 * DOS_BUF_SIZE; i++)
            dos_putc(&out, i % 80 ? 'x' : '\n');
        // Taken before dos_close, to show that dos_putc already recorded the failure; dos_close
        // must then report it as well.
        int seen = out.error;
        _exit(dos_close(&out) == DOS_ERR_WRITE && seen ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(DosStream, ReadErrorIsToldApartFromEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "the failing read is a directory put under the stream's POSIX descriptor";
#else
    TempDir dir;
    write_file(dir / "in.c", "text\n");
    dos_stream s;
    ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &s), DOS_OK);
    // A directory under the stream's descriptor makes the host read fail.
    int dfd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dfd, 0);
    // dup2 closes the file that was under s.handle and puts the directory there, so dos_close
    // later releases the directory.
    ASSERT_GE(dup2(dfd, s.handle), 0);
    close(dfd);
    // A failed read and a real end both return DOS_EOF; only s.error tells them apart.
    EXPECT_EQ(dos_getc(&s), DOS_EOF);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(s.ctrl_z, 0);
    EXPECT_EQ(dos_close(&s), DOS_OK);  // a reading stream closes cleanly
#endif
}

TEST(DosStream, OpenReadRefusesAllButPlainFiles) {
    TempDir dir;
    write_file(dir / "a.c", "x");
    // Windows makes neither a symbolic link here nor a FIFO.
    bool posix = !host_is_windows();
    if (posix) {
        ASSERT_TRUE(make_link(dir / "a.c", dir / "link.c", true));
        ASSERT_TRUE(make_fifo(dir / "fifo.c"));
    }
    make_dir(dir / "sub.c");
    struct Case {
        const char* name;
        int expected;
        bool posix_only;
    } cases[] = {
        {"a.c", DOS_OK, false},
        {"A.C", DOS_OK, false},
        {"link.c", DOS_ERR_ACCESS, true},
        {"fifo.c", DOS_ERR_ACCESS, true},
        {"sub.c", DOS_ERR_ACCESS, false},
        {"none.c", DOS_ERR_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posix_only && !posix)
            continue;
        dos_stream s;
        // Nobody writes to the FIFO, so an open that waited for a writer would hang the test here.
        // "A.C" must find a.c even where the host's file names are case-sensitive.
        EXPECT_EQ(dos_open_read((dir / c.name).c_str(), DOS_TEXT, &s), c.expected);
        // Closing is valid after a refused open too, and returns DOS_OK.
        EXPECT_EQ(dos_close(&s), DOS_OK);
    }
}

TEST(DosStream, BinaryBlockCopyAndRewind) {
    TempDir dir;
    std::string image;
    // 7 is odd, so 256 successive values of i * 7 give every byte value once. The image thus
    // contains CR, LF and Ctrl-Z, which binary mode must pass through.
    for (int i = 0; i < 1000; i++)
        image += (char)(i * 7);
    write_file(dir / "kolv222.bin", image);
    dos_stream in, out;
    ASSERT_EQ(dos_open_read((dir / "kolv222.bin").c_str(), DOS_BINARY, &in), DOS_OK);
    EXPECT_EQ(dos_getc(&in), 0);  // a byte read first is given back by the rewind
    ASSERT_EQ(dos_rewind(&in), DOS_OK);
    ASSERT_EQ(create_file(dir.path(), "kolv.exe", DOS_BINARY, &out), DOS_OK);
    char block[256];
    // The size is no multiple of 256: full blocks would be 256, 256, 256 and 232 bytes. The loop
    // also stops on a negative result, hence the check of in.error after it.
    for (int n; (n = dos_read_block(&in, block, (int)sizeof block)) > 0;)
        ASSERT_EQ(dos_write_block(&out, block, n), n);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(dos_close(&out), DOS_OK);
    EXPECT_EQ(dos_close(&in), DOS_OK);
    EXPECT_EQ(read_file(dir / "kolv.exe"), image);
}

// A memory stream goes through the file stream's code: every input reads as it
// does from a file, and copying it to a memory stream (rest included) gives the
// input back byte for byte.
TEST(DosStream, MemoryStreamsReadAndWriteAsFilesDo) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"crlf and lf", "a\r\nb\nc\r\n"},
        {"lone cr", "a\rb\n\r"},
        {"cr at the boundary", std::string(DOS_BUF_SIZE - 1, 'x') + "\r\ny\r"},
        {"ctrl-z and a long rest", "int a;\r\n\x1a" + std::string(3 * DOS_BUF_SIZE, '\n')},
        {"all bytes", std::string("\0\xff\x7f\n", 4)},
        {"empty", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "in.c", c.input);
        dos_stream file, in, out;
        ASSERT_EQ(dos_open_read((dir / "in.c").c_str(), DOS_TEXT, &file), DOS_OK);
        std::string from_file = read_all(&file);
        EXPECT_EQ(dos_close(&file), DOS_OK);
        ASSERT_EQ(dos_memfile_open_read(c.input.data(), c.input.size(), DOS_TEXT, &in), DOS_OK);
        ASSERT_EQ(dos_memfile_open_write(DOS_TEXT, &out), DOS_OK);
        out.eol_model = &in;
        std::string from_memory;
        for (int ch; (ch = dos_getc(&in)) != DOS_EOF;) {
            from_memory += (char)ch;
            dos_putc(&out, ch);
        }
        EXPECT_EQ(from_memory, from_file);
        EXPECT_EQ(dos_copy_rest(&in, &out), DOS_OK);
        size_t n;
        // Fetched and copied while out is open. The length n is needed because the text may
        // contain zero bytes.
        const unsigned char* text = dos_memfile_text(&out, &n);
        EXPECT_EQ(std::string((const char*)text, n), c.input);
        EXPECT_EQ(dos_close(&out), DOS_OK);
        EXPECT_EQ(dos_close(&in), DOS_OK);
    }
}

TEST(DosStream, MemoryWriteWithoutRoomFails) {
    dos_stream out;
    ASSERT_EQ(dos_memfile_open_write(DOS_BINARY, &out), DOS_OK);
    // Set after the open, so that only the writing runs out of memory. One byte more than
    // DOS_BUF_SIZE cannot be held in a single buffer, which forces a flush.
    dos_fail_alloc_after(0);
    for (int i = 0; i < DOS_BUF_SIZE + 1; i++)
        dos_putc(&out, 'x');
    dos_fail_alloc_after(-1);
    EXPECT_TRUE(out.error);
    EXPECT_EQ(dos_close(&out), DOS_ERR_WRITE);
}

// Standard input and output on pipes: the text arrives in pieces (a CR LF split
// between two of them), and closing either stream leaves the process's own
// descriptor open.
TEST(DosStream, StandardStreamsOnPipes) {
#ifdef _WIN32
    GTEST_SKIP() << "the pipes are put under POSIX descriptors 0 and 1, fed by a forked child";
#else
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(in_pipe[0]);
        for (const char* piece : {"a\r", "\nb\n", "c\r\n"}) {
            if (write(in_pipe[1], piece, strlen(piece)) < 0)
                _exit(1);
            // The pause makes it likely that each piece arrives in a read of its own, with the CR
            // and its LF apart.
            usleep(20000);
        }
        _exit(0);
    }
    // While the parent kept this write end open, reading standard input would never reach its end.
    close(in_pipe[1]);
    // From here until both descriptors are restored, anything gtest printed would go into the
    // pipe, so results are only stored and are checked afterwards.
    int saved_in = dup(0), saved_out = dup(1);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(out_pipe[1]);
    dos_stream in, out;
    int rc_in = dos_open_stdin(DOS_TEXT, &in);
    int rc_out = dos_open_stdout(DOS_TEXT, &out);
    std::string got;
    if (rc_in == DOS_OK && rc_out == DOS_OK) {
        out.eol_model = &in;
        for (int ch; (ch = dos_getc(&in)) != DOS_EOF;) {
            got += (char)ch;
            dos_putc(&out, ch);
        }
    }
    int closed_in = dos_close(&in), closed_out = dos_close(&out);
    // Must be asked before the dup2 calls below, which would open 0 and 1 again and hide a wrong
    // close.
    bool still_open = fcntl(0, F_GETFD) != -1 && fcntl(1, F_GETFD) != -1;
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(rc_in, DOS_OK);
    ASSERT_EQ(rc_out, DOS_OK);
    EXPECT_EQ(closed_in, DOS_OK);
    EXPECT_EQ(closed_out, DOS_OK);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(got, "a\nb\nc\n");
    std::string written;
    char buf[64];
    // Ends because no write end is left: the parent closed its own, restoring descriptor 1 dropped
    // the duplicate, and the child has exited. The 8 bytes expected fit in the pipe, so they could
    // wait there unread.
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;)
        written.append(buf, (size_t)n);
    close(out_pipe[0]);
    EXPECT_EQ(written, "a\r\nb\nc\r\n");
#endif
}

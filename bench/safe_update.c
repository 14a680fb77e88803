/* bench/safe_update.c - the floor for kolv's update of a file in place.
 * Does per file only what kolv's update cycle must do, with the same calls:
 * open and read the source in 64 KB blocks, create the temporary file beside it
 * exclusively (no link followed), give it the source's bits, write the text
 * unchanged, close it and rename it over the source. Directories given are
 * walked (hidden entries and links skipped, as kolv does); the files are shared
 * out among N threads. The time of a run is the floor that kolv's run on the
 * same files, with the same number of workers, is measured against.
 *
 * usage: safe_update [-j N] PATH...        (N default 1)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BLOCK = 65536 };

struct file_list {
    char **paths;  /* every file found, in walk order */
    size_t count;  /* entries used */
    size_t cap;    /* entries allocated */
};

static struct file_list files;
static atomic_size_t next_file;
static atomic_int failures;

static void add_file(const char *path) {
    if (files.count == files.cap) {
        files.cap = files.cap ? files.cap * 2 : 1024;
        files.paths = realloc(files.paths, files.cap * sizeof *files.paths);
        if (!files.paths) {
            perror("safe_update");
            exit(1);
        }
    }
    files.paths[files.count++] = strdup(path);
}

static void walk(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        perror(path);
        atomic_fetch_add(&failures, 1);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        add_file(path);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    DIR *d = opendir(path);
    if (!d) {
        perror(path);
        atomic_fetch_add(&failures, 1);
        return;
    }
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (e->d_name[0] == '.')
            continue;
        size_t len = strlen(path) + strlen(e->d_name) + 2;
        char *child = malloc(len);
        if (!child) {
            perror("safe_update");
            exit(1);
        }
        snprintf(child, len, "%s/%s", path, e->d_name);
        walk(child);
        free(child);
    }
    closedir(d);
}

static int write_all(int fd, const unsigned char *p, size_t n) {
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return -1;
        p += put;
        n -= (size_t)put;
    }
    return 0;
}

/* Streams the source into the temporary file block by block, as kolv does. */
static int copy_blocks(int in, int out, unsigned char *buf) {
    for (;;) {
        ssize_t got = read(in, buf, BLOCK);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        if (write_all(out, buf, (size_t)got) != 0)
            return -1;
    }
}

static int update_file(const char *path, unsigned char *buf) {
    int in = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return -1;
    }
    size_t len = strlen(path);
    char *temp = malloc(len + 5);
    if (!temp) {
        close(in);
        return -1;
    }
    memcpy(temp, path, len);
    memcpy(temp + len, ".$00", 5);
    int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        free(temp);
        return -1;
    }
    fchmod(out, (st.st_mode & 0777) | 0200);
    int rc = copy_blocks(in, out, buf);
    close(in);
    if (close(out) != 0)
        rc = -1;
    if (rc == 0 && rename(temp, path) != 0)
        rc = -1;
    if (rc != 0)
        unlink(temp);
    free(temp);
    return rc;
}

static void *worker(void *arg) {
    (void)arg;
    unsigned char *buf = malloc(BLOCK);
    if (!buf)
        return NULL;
    for (;;) {
        size_t i = atomic_fetch_add(&next_file, 1);
        if (i >= files.count)
            break;
        if (update_file(files.paths[i], buf) != 0) {
            perror(files.paths[i]);
            atomic_fetch_add(&failures, 1);
        }
    }
    free(buf);
    return NULL;
}

int main(int argc, char **argv) {
    int threads = 1;
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "-j") == 0) {
        threads = atoi(argv[i + 1]);
        i += 2;
    }
    if (threads < 1 || i >= argc) {
        fprintf(stderr, "usage: safe_update [-j N] PATH...\n");
        return 2;
    }
    for (; i < argc; i++)
        walk(argv[i]);
    pthread_t *ids = calloc((size_t)threads, sizeof *ids);
    if (!ids)
        return 1;
    for (int t = 1; t < threads; t++)
        pthread_create(&ids[t], NULL, worker, NULL);
    worker(NULL);
    for (int t = 1; t < threads; t++)
        pthread_join(ids[t], NULL);
    free(ids);
    return atomic_load(&failures) ? 1 : 0;
}

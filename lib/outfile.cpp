// SPDX-License-Identifier: MIT
// Output files written beside their target and renamed over it at the end
// (interface in outfile.h), as sed -i and sort -o do.
#include "outfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

// Plain buffers: the signal handler reads them.
static char Temp[PATH_MAX + 32];   // temporary file being written; empty when none
static char Target[PATH_MAX + 32]; // what it becomes
static dev_t Temp_dev;
static ino_t Temp_ino;

static void discard()
{
    if (Temp[0] != '\0')
        unlink(Temp);
    Temp[0] = '\0';
}

static void on_signal(int sig)
{
    discard();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

static void watch_exits()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::atexit(discard);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

// Makes the temporary file for `target` (whose status is *st when
// `exists`); its descriptor, or -1 when none can be made there.
static int make_temp(const std::string &target, const struct stat *st, bool exists)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    if (temp.size() >= sizeof Temp || target.size() >= sizeof Target)
        return -1;
    std::strcpy(Temp, temp.c_str());
    int fd = mkstemp(Temp);
    if (fd < 0) {
        Temp[0] = '\0';
        return -1;
    }
    std::strcpy(Target, target.c_str());
    if (exists) {
        if (fchown(fd, st->st_uid, st->st_gid) != 0) {
            // not the owner: the file becomes the user's, as with sed -i
        }
        fchmod(fd, st->st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    struct stat ts;
    if (fstat(fd, &ts) == 0) {
        Temp_dev = ts.st_dev;
        Temp_ino = ts.st_ino;
    }
    return fd;
}

FILE *outfile_open(const char *name, const char *mode)
{
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if ((exists && !S_ISREG(st.st_mode)) || (!exists && errno != ENOENT))
        return std::fopen(name, mode); // a device, a pipe, or a name that cannot be used

    // A symbolic link stays one: its target is replaced.
    std::string target = name;
    struct stat lst;
    if (exists && lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char *real = realpath(name, nullptr);
        if (real != nullptr) {
            target = real;
            std::free(real);
        }
    }
    watch_exits();
    int fd = make_temp(target, &st, exists);
    if (fd < 0)
        return std::fopen(name, mode);
    FILE *f = fdopen(fd, mode);
    if (f == nullptr) {
        int e = errno;
        close(fd);
        discard();
        errno = e;
    }
    return f;
}

int outfile_commit(FILE *f)
{
    if (std::fflush(f) != 0 || std::ferror(f)) {
        discard(); // the output has failed: the process is on its way out
        return -1;
    }
    struct stat st;
    if (Temp[0] == '\0' || fstat(fileno(f), &st) != 0 || st.st_dev != Temp_dev || st.st_ino != Temp_ino)
        return 0;
    if (fsync(fileno(f)) == 0 && rename(Temp, Target) == 0) {
        Temp[0] = '\0';
        return 0;
    }
    discard();
    return -1;
}

// SPDX-License-Identifier: MIT
// Output files written beside their target and renamed over it at the end
// (interface in outfile.h), as sed -i and sort -o do.
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline.h"

// Plain buffers: the signal handler reads them.
static char Temp[PATH_MAX + 32];   // temporary file being written; empty when none
static char Target[PATH_MAX + 32]; // what it becomes
static dev_t Temp_dev;
static ino_t Temp_ino;

// The signals that end a process by default and may come from outside.
static const int Fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                                    SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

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
    std::raise(sig); // blocked until the handler returns, then ends the process
}

static void fatal_set(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : Fatal_signals)
        sigaddset(set, sig);
}

static void watch_exits()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::atexit(discard);
    for (int sig : Fatal_signals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // nohup, trap '' SIG: the caller's choice stays
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        fatal_set(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

static std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file a name stands for, following symbolic links, also one that names
// nothing yet (its target is what gets written); false with errno set on a
// loop or a name too long.
static bool follow_links(const char *name, std::string *path)
{
    *path = name;
    for (int hops = 0;; hops++) {
        struct stat lst;
        if (lstat(path->c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode))
            return true;
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        char to[PATH_MAX];
        ssize_t n = readlink(path->c_str(), to, sizeof to);
        if (n < 0)
            return true;
        if ((size_t)n == sizeof to) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(to, (size_t)n);
        *path = link[0] == '/' ? link : folder_of(*path) + link;
    }
}

// Makes the temporary file for `target` (whose status is *st when
// `exists`); its descriptor, or -1 with errno set.
static int make_temp(const std::string &target, const struct stat *st, bool exists)
{
    std::string dir = folder_of(target);
    std::string base = target.substr(dir.size());
    // A name near the longest a folder takes leaves no room for the
    // temporary's dot and suffix: the temporary takes a shorter one.
    long most = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (most < 16)
        most = 255;
    if (base.size() + 8 > (size_t)most)
        base.resize((size_t)most - 8);
    std::string temp = dir + "." + base + ".XXXXXX";
    if (temp.size() >= sizeof Temp || target.size() >= sizeof Target) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(Temp, temp.c_str());
    int fd = mkstemp(Temp);
    if (fd < 0) {
        Temp[0] = '\0';
        return -1;
    }
    std::strcpy(Target, target.c_str());
    if (exists) {
        mode_t mode = st->st_mode & 07777;
        if (fchown(fd, st->st_uid, st->st_gid) != 0 && fchown(fd, (uid_t)-1, st->st_gid) != 0)
            mode &= ~(mode_t)(S_ISUID | S_ISGID); // the file becomes the user's, as with sed -i
        else if (fchown(fd, st->st_uid, (gid_t)-1) != 0)
            mode &= ~(mode_t)S_ISUID;
        fchmod(fd, mode);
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

// Why an existing regular file `target` could not be replaced at the end:
// null when it can.
static const char *cannot_replace(const std::string &target, const struct stat *st, int *err)
{
    // Whom the shell's > would refuse (mode 0444, another user's file).
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        *err = errno;
        return "";
    }
    // In a sticky folder (/tmp) only the file's owner, the folder's owner
    // or a privileged process may rename over it.
    std::string dir = folder_of(target);
    struct stat ds;
    uid_t me = geteuid();
    if (stat(dir.empty() ? "." : dir.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) != 0 &&
        me != 0 && st->st_uid != me && ds.st_uid != me) {
        *err = EPERM;
        return "another user's file in a sticky folder cannot be replaced: ";
    }
    return nullptr;
}

FILE *outfile_open(const char *name, const char *mode)
{
    struct stat st, out;
    bool exists = stat(name, &st) == 0;
    int err = errno;
    if (exists && fstat(STDOUT_FILENO, &out) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
        return stdout; // the shell's redirection already chose how it is written
    if (exists && !S_ISREG(st.st_mode)) { // a device, a pipe or a socket
        FILE *f = std::fopen(name, mode);
        if (f == nullptr)
            file_error(name, "", errno);
        return f;
    }
    std::string target;
    if (!exists && err != ENOENT) {
        file_error(name, "", err);
        return nullptr;
    }
    if (!follow_links(name, &target)) {
        file_error(name, "", errno);
        return nullptr;
    }
    if (exists) {
        const char *why = cannot_replace(target, &st, &err);
        if (why != nullptr) {
            file_error(name, why, err);
            return nullptr;
        }
    }
    watch_exits();
    int fd = make_temp(target, &st, exists);
    if (fd < 0) {
        // The target is never written in place instead: a run that failed
        // half-way would leave it cut short.
        file_error(name, exists ? "no temporary file can be made beside it: " : "", errno);
        return nullptr;
    }
    FILE *f = fdopen(fd, mode);
    if (f == nullptr) {
        file_error(name, "", errno);
        close(fd);
        discard();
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
    // No signal between the rename and forgetting the name: the handler
    // would remove the file that now has it.
    sigset_t fatal, old;
    fatal_set(&fatal);
    int r = -1;
    if (fsync(fileno(f)) == 0) {
        sigprocmask(SIG_BLOCK, &fatal, &old);
        if (rename(Temp, Target) == 0) {
            Temp[0] = '\0';
            r = 0;
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    if (r != 0)
        discard();
    return r;
}

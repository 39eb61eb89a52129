// SPDX-License-Identifier: MIT
// Output files written beside their target and renamed over it at the end
// (interface in outfile.h), as sed -i and sort -o do.
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "seed.h"

#ifdef _WIN32
#include "outfile_windows.h"
#else
#include <unistd.h>

// Plain values: the signal handler reads them. The temporary file is made,
// renamed and removed relative to its folder's descriptor, opened once, so
// that the run writes into the folder it started with whatever happens to
// the folder's path meanwhile (renamed, or swapped for a link).
static int Dir_fd = -1;            // the target's folder
static char Temp[PATH_MAX + 32];   // temporary file's name in it; empty when none
static char Target[PATH_MAX + 32]; // the name it gets there
static bool Replacing = false;     // it replaces an existing regular file
static dev_t Temp_dev;
static ino_t Temp_ino;

// The signals that end a process by default and may come from outside.
static const int Fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                                    SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

static void discard()
{
    int e = errno; // callers report the failure that brought them here
    if (Temp[0] != '\0')
        unlinkat(Dir_fd, Temp, 0);
    Temp[0] = '\0';
    errno = e;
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

// Whether the link at `path` (lstat's *lst) may be followed. In a sticky
// folder that every user may write (/tmp), another user could have planted
// it there to aim the output at the user's files: as the kernel's
// protected_symlinks has it, only a link of the user's own or of the
// folder's owner is followed there.
static bool link_trusted(const std::string &path, const struct stat &lst)
{
    std::string dir = folder_of(path);
    struct stat ds;
    if (stat(dir.empty() ? "." : dir.c_str(), &ds) != 0)
        return true; // nothing can be made there either: opening it says why
    const mode_t open_to_all = S_ISVTX | S_IWOTH;
    return (ds.st_mode & open_to_all) != open_to_all || lst.st_uid == geteuid() || lst.st_uid == ds.st_uid;
}

// Said when a link is not followed.
static const char Planted_link[] = "another user's link in a sticky folder is not followed: ";

// The file a name stands for, following symbolic links, also one that names
// nothing yet (its target is what gets written); false with errno set on a
// loop, a name too long or a link that is not followed (*why says so).
static bool follow_links(const char *name, std::string *path, const char **why)
{
    *path = name;
    *why = "";
    for (int hops = 0;; hops++) {
        struct stat lst;
        if (lstat(path->c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode))
            return true;
        if (!link_trusted(*path, lst)) {
            *why = Planted_link;
            errno = EACCES;
            return false;
        }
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

// The characters of a temporary file's suffix, as mkstemp's.
static const char Suffix_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Creates a new file "NAME" + six random characters in Dir_fd (name ends in
// "XXXXXX", replaced in place), as mkstemp does in the current folder.
static int make_temp_at(char *name)
{
    size_t len = std::strlen(name);
    unsigned long long seed = random_seed();
    for (int tries = 0; tries < 1000; tries++) {
        unsigned long long v = seed + (unsigned long long)tries * 0x9E3779B97F4A7C15ULL;
        for (size_t i = len - 6; i < len; i++) {
            name[i] = Suffix_chars[v % (sizeof Suffix_chars - 1)];
            v /= sizeof Suffix_chars - 1;
        }
        int fd = openat(Dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno is EEXIST
}

// Makes the temporary file for `target` (whose status is *st when
// `exists`) in the folder Dir_fd; its descriptor, or -1 with errno set.
static int make_temp(const std::string &target, const struct stat *st, bool exists)
{
    std::string dir = folder_of(target);
    std::string base = target.substr(dir.size());
    // A name near the longest a folder takes leaves no room for the
    // temporary's dot and suffix: the temporary takes a shorter one.
    long most = fpathconf(Dir_fd, _PC_NAME_MAX);
    if (most < 16)
        most = 255;
    std::string name = base;
    if (name.size() + 8 > (size_t)most)
        name.resize((size_t)most - 8);
    std::string temp = "." + name + ".XXXXXX";
    if (temp.size() >= sizeof Temp || base.size() >= sizeof Target) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(Temp, temp.c_str());
    int fd = make_temp_at(Temp);
    if (fd < 0) {
        Temp[0] = '\0';
        return -1;
    }
    std::strcpy(Target, base.c_str());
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

// Why an existing regular file `base` in the folder Dir_fd could not be
// replaced at the end: null when it can.
static const char *cannot_replace(const std::string &base, const struct stat *st, int *err)
{
    // Whom the shell's > would refuse (mode 0444, another user's file).
    if (faccessat(Dir_fd, base.c_str(), W_OK, AT_EACCESS) != 0) {
        *err = errno;
        return "";
    }
    // In a sticky folder (/tmp) only the file's owner, the folder's owner
    // or a privileged process may rename over it.
    struct stat ds;
    uid_t me = geteuid();
    if (fstat(Dir_fd, &ds) == 0 && (ds.st_mode & S_ISVTX) != 0 && me != 0 && st->st_uid != me &&
        ds.st_uid != me) {
        *err = EPERM;
        return "another user's file in a sticky folder cannot be replaced: ";
    }
    return nullptr;
}

FILE *outfile_open(const char *name, const char *mode)
{
    discard(); // one output at a time: a test may open several
    if (Dir_fd >= 0)
        close(Dir_fd);
    Dir_fd = -1;
    Replacing = false;
    struct stat st, out;
    bool exists = stat(name, &st) == 0;
    int err = errno;
    if (exists && fstat(STDOUT_FILENO, &out) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
        return stdout; // the shell's redirection already chose how it is written
    std::string target;
    const char *why;
    if (!follow_links(name, &target, &why)) {
        file_error(name, why, errno);
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) { // a device, a pipe or a socket
        FILE *f = std::fopen(name, mode);
        if (f == nullptr)
            file_error(name, "", errno);
        return f;
    }
    if (!exists && err != ENOENT) {
        file_error(name, "", err);
        return nullptr;
    }
    std::string dir = folder_of(target);
    Dir_fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir_fd < 0) {
        file_error(name, "", errno);
        return nullptr;
    }
    // The file in the folder now, which may not be the one stat() saw.
    std::string base = target.substr(dir.size());
    if (fstatat(Dir_fd, base.c_str(), &st, 0) == 0) {
        exists = S_ISREG(st.st_mode);
        if (!exists) {
            file_error(name, "", EEXIST);
            return nullptr;
        }
        const char *refused = cannot_replace(base, &st, &err);
        if (refused != nullptr) {
            file_error(name, refused, err);
            return nullptr;
        }
    } else {
        exists = false;
    }
    watch_exits();
    int fd = make_temp(target, &st, exists);
    if (fd < 0) {
        // The target is never written in place instead: a run that failed
        // half-way would leave it cut short.
        file_error(name, exists ? "no temporary file can be made beside it: " : "", errno);
        return nullptr;
    }
    Replacing = exists;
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
    // A failed run leaves the old file as it was whatever the disk does: the
    // rename comes only at the end. Across a crash of the machine the old
    // content is at stake only where a file is replaced: its new bytes reach
    // the disk before the rename, and the folder's new entry after it. A new
    // file has nothing to lose, and is not waited for.
    if (Replacing && fsync(fileno(f)) != 0) {
        discard();
        return -1;
    }
    // No signal between the rename and forgetting the name: the handler
    // would remove the file that now has it.
    sigset_t fatal, old;
    fatal_set(&fatal);
    sigprocmask(SIG_BLOCK, &fatal, &old);
    int r = renameat(Dir_fd, Temp, Dir_fd, Target);
    if (r == 0)
        Temp[0] = '\0';
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (r != 0) {
        discard();
        return -1;
    }
    // A folder that cannot be flushed (some file systems) has done all it can.
    if (Replacing && fsync(Dir_fd) != 0 && errno != EINVAL && errno != EROFS)
        return -1;
    return 0;
}

#endif // _WIN32

// SPDX-License-Identifier: MIT
// Output files on Windows (included by outfile.cpp there, in place of the
// POSIX code): the same promise by the system's own means. The temporary
// file is made beside the target with CreateFile, shared for deletion so
// that it can be moved while open, and moved over the target with
// MoveFileEx at the end, replacing it; a failed run, or Ctrl-C, removes it.
// The target's attributes are the system's to keep; a device (CON, NUL) or
// a name of standard output is written directly.
#include <windows.h>
#include <io.h>

static char Temp[MAX_PATH + 32];   // temporary file being written; empty when none
static char Target[MAX_PATH + 32]; // what it becomes
static bool Replacing = false;     // it replaces an existing regular file

static void discard()
{
    int e = errno;
    if (Temp[0] != '\0')
        DeleteFileA(Temp);
    Temp[0] = '\0';
    errno = e;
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
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

// The folder part of a path, with its separator ("" for none).
static std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

static const char Suffix_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

FILE *outfile_open(const char *name, const char *mode)
{
    discard();
    Replacing = false;
    struct _stat64 st;
    bool exists = _stat64(name, &st) == 0;
    if (exists && (st.st_mode & _S_IFREG) == 0) { // a device
        FILE *f = std::fopen(name, mode);
        if (f == nullptr)
            file_error(name, "", errno);
        return f;
    }
    std::string target = name, dir = folder_of(target);
    std::string temp = dir + "." + target.substr(dir.size()) + ".XXXXXX";
    if (temp.size() >= sizeof Temp || target.size() >= sizeof Target) {
        file_error(name, "", ENAMETOOLONG);
        return nullptr;
    }
    watch_exits();
    unsigned long long seed = random_seed();
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 1000 && h == INVALID_HANDLE_VALUE; tries++) {
        unsigned long long v = seed + (unsigned long long)tries * 0x9E3779B97F4A7C15ULL;
        for (size_t i = temp.size() - 6; i < temp.size(); i++) {
            temp[i] = Suffix_chars[v % (sizeof Suffix_chars - 1)];
            v /= sizeof Suffix_chars - 1;
        }
        h = CreateFileA(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        file_error(name, exists ? "no temporary file can be made beside it: " : "", EACCES);
        return nullptr;
    }
    std::strcpy(Temp, temp.c_str());
    std::strcpy(Target, target.c_str());
    int fd = _open_osfhandle((intptr_t)h, _O_RDWR | (std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT));
    FILE *f = fd >= 0 ? _fdopen(fd, mode) : nullptr;
    if (f == nullptr) {
        file_error(name, "", errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        discard();
        return nullptr;
    }
    Replacing = exists;
    return f;
}

int outfile_commit(FILE *f)
{
    if (std::fflush(f) != 0 || std::ferror(f)) {
        discard();
        return -1;
    }
    if (Temp[0] == '\0')
        return 0;
    // As on POSIX: only a replaced file waits for the disk.
    if (Replacing && _commit(_fileno(f)) != 0) {
        discard();
        return -1;
    }
    if (!MoveFileExA(Temp, Target, MOVEFILE_REPLACE_EXISTING | (Replacing ? MOVEFILE_WRITE_THROUGH : 0))) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        discard();
        return -1;
    }
    Temp[0] = '\0';
    return 0;
}

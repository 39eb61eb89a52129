// SPDX-License-Identifier: MIT
// midi_notes: [N, T] = midi_notes(file) reads a Standard MIDI File with the
// project's own reader and gives one row per note, [onset offset channel key
// velocity track] with times in seconds from the start of the file, sorted
// by onset, then track, then the order of the note-ons; T is the tempo map,
// [tick seconds tempo track] per tempo in force (track 0: the whole file's).
//
// Pairing: a note-on with velocity 0 is a note-off; a note-off ends the
// earliest sounding note of its key and channel in its track, and one with
// no sounding note is ignored; notes still sounding when their track ends
// end at the track's last event. Times follow the tempo map of the whole
// file (lib/tempomap.h); in a format-2 file each track follows its own.
//
// The reader's fatal path (mferror) calls Mf_error and would then end the
// process: here Mf_error throws, the reading stops, and the call ends with
// the reader's message as an Octave error; the host session goes on. Once
// the tracks the header announces are complete, what follows them (bytes,
// more track chunks: a file of two files joined, say) is not read: their
// notes are given, with a warning of TrailingId that tells what followed,
// as other readers read such files. A file cut inside an announced track
// stays an error.
//
// A name beginning with "~" is taken as Octave's file functions take it
// (tilde_expand): the home folder, or a named user's. Messages name the
// file as the caller wrote it.
//
// Only a regular file is read, and one of at most MaxBytes: a device such as
// /dev/zero has no end, and a FIFO would hold the session until a writer
// came. Its kind and size are known from the opened file before any read.
#include "host.h"

// The reader, compiled into the module: a module is one source (modules.txt).
#include "../lib/midifile.cpp"
#include "../lib/tempomap.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

enum { IN_FILE, IN_COUNT };
enum { OUT_N, OUT_T, OUT_COUNT };

const char *const ErrInputs = "Exactly one input argument expected.";
const char *const ErrOutputs = "At most two output arguments expected.";
const char *const ErrFile = "FILE must be a file name (a character string).";
const char *const ErrAlloc = "Unable to allocate space for output.";
const char *const ErrNul = "FILE must not hold a NUL character.";
// Bytes or track chunks after the tracks the header announces.
const char *const TrailingId = "midikit:midi_notes:trailing_data";

// The longest name taken, in characters: Linux's PATH_MAX less the 0 that
// ends it. A name the system cannot open gets the system's reason.
constexpr long long MaxName = 4095;
// The largest file read: 1 GiB. MIDI files are far smaller; the whole file
// is held in memory; and every count of its bytes stays within the reader's
// long, which has 32 bits on Windows and i386.
constexpr long long MaxBytes = 1LL << 30;

struct note {
    tm_u64 on, off;
    int chan, key, vel, track;
    long long order;
};

struct sounding {
    tm_u64 on;
    int vel;
    long long order;
};

// One read's state: the reader's hooks are process-wide, one file at a time.
struct reading {
    std::vector<unsigned char> bytes;
    size_t pos = 0;
    int format = 0, ntrks = 0, division = 0, track = 0, ended = 0;
    bool header = false;
    // Where the announced tracks end (the header's chunk while it announces
    // none), and where the last chunk read ends.
    unsigned long long announced_end = 0, last_end = 0;
    std::vector<note> notes;
    std::vector<sounding> on[16][256]; // sounding notes by channel and key, oldest first
    std::vector<std::vector<std::pair<tm_u64, tm_u64>>> tempos; // per track: tick, tempo
    long long order = 0;
    long long sounding_now = 0; // notes begun and not yet ended
};
reading *R = nullptr;

struct read_failure {
    std::string text;
    bool after_tracks = false; // in what follows the complete announced tracks
};

int mem_getc() { return R->pos < R->bytes.size() ? R->bytes[R->pos++] : -1; }

bool announced_complete()
{
    return R->header && R->ended >= R->ntrks && R->announced_end <= R->bytes.size();
}

void on_error(const char *msg)
{
    // After the last announced track the rest is garbage, as mididis says.
    if (announced_complete())
        throw read_failure{"Garbage at end", true};
    throw read_failure{msg};
}

void on_header(int format, int ntrks, int division)
{
    R->header = true;
    R->format = format;
    R->ntrks = ntrks;
    R->division = division;
    // The reader has taken the tag and the length (bytes 4 to 7) and reads
    // at least the 6 bytes above, however short the length.
    const std::vector<unsigned char> &b = R->bytes;
    unsigned long long length = 0;
    for (int i = 4; i < 8; i++)
        length = length << 8 | b[(size_t)i];
    R->announced_end = R->last_end = 8 + std::max(length, 6ULL);
    if (format > 2)
        throw read_failure{"Can't deal with format " + std::to_string(format) + " files"};
}

tm_u64 now() { return (tm_u64)(unsigned long)Mf_currtime; }

void end_note(int chan, int key)
{
    std::vector<sounding> &q = R->on[chan & 15][key & 255];
    if (q.empty())
        return;
    const sounding s = q.front();
    q.erase(q.begin());
    R->sounding_now--;
    R->notes.push_back(note{s.on, now(), (chan & 15) + 1, key & 255, s.vel, R->track, s.order});
}

void on_start()
{
    R->track++;
    R->tempos.emplace_back();
}

void on_end()
{
    R->ended++;
    R->last_end = R->pos;
    if (R->ended == R->ntrks)
        R->announced_end = R->pos;
    for (int c = 0; c < 16 && R->sounding_now > 0; c++)
        for (int k = 0; k < 256; k++)
            while (!R->on[c][k].empty())
                end_note(c, k);
}

void on_noteon(int chan, int key, int vel)
{
    if (vel == 0) {
        end_note(chan, key);
        return;
    }
    R->on[chan & 15][key & 255].push_back(sounding{now(), vel, R->order++});
    R->sounding_now++;
}

void on_noteoff(int chan, int key, int) { end_note(chan, key); }

void on_tempo(long tempo) { R->tempos.back().push_back({now(), (tm_u64)tempo}); }

std::string cannot_open(const char *name, int e)
{
    return std::string("Cannot open '") + name + "': " + (e ? std::strerror(e) : "unknown error");
}

std::string too_large(const char *name, const std::string &bytes)
{
    return std::string(name) + ": too large for a MIDI file: " + bytes + ", at most " +
           std::to_string(MaxBytes) + " (1 GiB)";
}

// Why a file of this kind and size is not read; empty when it is read.
std::string refusal(const char *name, unsigned long mode, long long size)
{
#if defined(_WIN32)
    const unsigned long type = mode & _S_IFMT;
    const bool regular = type == _S_IFREG, folder = type == _S_IFDIR;
    const char *kind = type == _S_IFIFO ? "a FIFO" : type == _S_IFCHR ? "a device" : nullptr;
#else
    const bool regular = S_ISREG(mode), folder = S_ISDIR(mode);
    const char *kind = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : nullptr;
#endif
    // A folder in the system's words, as Octave's own file functions say it.
    if (folder)
        return std::string(name) + ": " + std::strerror(EISDIR);
    if (!regular)
        return std::string(name) + ": not a regular file" + (kind ? std::string(" (") + kind + ")" : "");
    if (size > MaxBytes)
        return too_large(name, std::to_string(size) + " bytes");
    return "";
}

struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
typedef std::unique_ptr<FILE, file_closer> file_ptr;

// Opens the regular file at path, of at most MaxBytes, giving its size;
// else null and the reason in failure, which calls it name.
file_ptr open_regular(const char *path, const char *name, long long &size, std::string &failure)
{
#if defined(_WIN32)
    errno = 0;
    file_ptr f(std::fopen(path, "rb"));
    const int e = errno;
    struct _stat64 st;
    if (!f) {
        // Windows refuses to open a folder: its kind is asked by name.
        failure = _stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR
                      ? refusal(name, st.st_mode, 0)
                      : cannot_open(name, e);
        return nullptr;
    }
    if (_fstat64(_fileno(f.get()), &st) != 0) {
        failure = std::string("Cannot read '") + name + "': " + std::strerror(errno);
        return nullptr;
    }
    failure = refusal(name, st.st_mode, st.st_size);
    if (!failure.empty())
        return nullptr;
#else
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK;
#if defined(O_NOCTTY)
    flags |= O_NOCTTY;
#endif
#if defined(O_CLOEXEC)
    flags |= O_CLOEXEC;
#endif
    errno = 0;
    const int fd = open(path, flags);
    if (fd < 0) {
        failure = cannot_open(name, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        failure = std::string("Cannot read '") + name + "': " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    failure = refusal(name, st.st_mode, st.st_size);
    if (!failure.empty()) {
        close(fd);
        return nullptr;
    }
    // Back to blocking reads, as fopen gives.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ptr f(fdopen(fd, "rb"));
    if (!f) {
        failure = cannot_open(name, errno);
        close(fd);
        return nullptr;
    }
#endif
    size = st.st_size;
    return f;
}

// Reads the file at path into r; an empty string when it went well, else the
// reason, which calls the file name. A warning when the file holds more
// than its announced tracks, which alone are kept in r.
std::string read_file(const char *path, const char *name, reading &r, std::string &warning)
{
    long long size = 0;
    std::string failure;
    file_ptr f = open_regular(path, name, size, failure);
    if (!f)
        return failure;
    r.bytes.reserve((size_t)size);
    unsigned char buf[1 << 16];
    size_t n;
    // The size can be wrong (a file that grows, one of /proc): the bound holds all the same.
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        if ((long long)(r.bytes.size() + n) > MaxBytes)
            return too_large(name, std::to_string(r.bytes.size() + n) + " bytes or more");
        r.bytes.insert(r.bytes.end(), buf, buf + n);
    }
    if (std::ferror(f.get()))
        return std::string("Cannot read '") + name + "'";
    f.reset();
    if (r.bytes.empty())
        return std::string(name) + ": empty file, not a Standard MIDI File";

    R = &r;
    Mf_getc = mem_getc;
    Mf_error = on_error;
    Mf_header = on_header;
    Mf_starttrack = on_start;
    Mf_endtrack = on_end;
    Mf_on = on_noteon;
    Mf_off = on_noteoff;
    Mf_tempo = on_tempo;
    Mf_nomerge = 1;
    bool garbage = false;
    try {
        mfread();
    } catch (const read_failure &e) {
        if (e.after_tracks)
            garbage = true;
        else
            failure = std::string(name) + ": " + e.text;
    }
    R = nullptr;
    // The reader stops quietly at the end of the input before a chunk's tag
    // is complete: no header, or fewer tracks than the header announces, or
    // (bytes left after the last chunk) garbage at the end.
    if (failure.empty() && !r.header)
        failure = std::string(name) + ": no MThd header, not a Standard MIDI File";
    else if (failure.empty() && r.ended < r.ntrks)
        failure = std::string(name) + ": premature EOF (the header announces " + std::to_string(r.ntrks) +
                  " tracks, the file holds " + std::to_string(r.ended) + ")";
    else if (failure.empty()) {
        if (garbage || r.last_end < r.bytes.size()) {
            const unsigned long long n = r.bytes.size() - r.announced_end;
            warning = std::string(name) + ": Garbage at end: " + std::to_string(n) +
                      (n == 1 ? " byte" : " bytes") + " after the tracks the header announces, not read";
        } else if (r.ended > r.ntrks) {
            warning = std::string(name) + ": more track chunks than the header announces: expected " +
                      std::to_string(r.ntrks) + ", found " + std::to_string(r.ended) +
                      "; the others are not read";
        }
        // Only the announced tracks count: their notes and tempo changes.
        r.notes.erase(std::remove_if(r.notes.begin(), r.notes.end(),
                                     [&](const note &x) { return x.track > r.ntrks; }),
                      r.notes.end());
        if (r.tempos.size() > (size_t)r.ntrks)
            r.tempos.resize((size_t)r.ntrks);
    }
    if (failure.empty()) {
        tempo_map m;
        if (!tempomap_init(m, r.division))
            failure = std::string(name) + ": division " + std::to_string(r.division) +
                      " gives ticks no length";
    }
    return failure;
}

bool is_separator(char c)
{
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The home folder of the caller: HOME, else (as Octave does) the account's;
// empty when none is known.
std::string own_home()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
#if defined(_WIN32)
    const char *drive = std::getenv("HOMEDRIVE"), *path = std::getenv("HOMEPATH");
    return path ? std::string(drive ? drive : "") + path : std::string();
#else
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
#endif
}

// The name with a leading "~" (alone or before a separator) made the home
// folder, and a leading "~user" that user's, as Octave's tilde_expand
// does; unchanged when it names no known folder.
std::string home_expanded(const std::string &name)
{
    if (name.empty() || name[0] != '~')
        return name;
    size_t end = 1;
    while (end < name.size() && !is_separator(name[end]))
        end++;
    std::string home;
    if (end == 1) {
        home = own_home();
    } else {
#if !defined(_WIN32)
        const passwd *pw = getpwnam(name.substr(1, end - 1).c_str());
        if (pw && pw->pw_dir)
            home = pw->pw_dir;
#endif
    }
    return home.empty() ? name : home + name.substr(end);
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, 0, OUT_COUNT, ErrOutputs);
    const host_arg a = host_in(h, IN_FILE);
    if (!host_is_char(a) || host_rows(a) > 1 || host_numel(a) == 0)
        host_fail(h, ErrFile);
    if (host_numel(a) > MaxName) {
        char text[128];
        std::snprintf(text, sizeof text, "FILE is too long: %lld characters, at most %lld.", host_numel(a),
                      MaxName);
        host_fail(h, text);
    }
    // The text would end at the NUL and name another file.
    if (host_string_has_nul(a))
        host_fail(h, ErrNul);
    // Room for three bytes a character: MATLAB gives the text in UTF-8.
    char name[3 * MaxName + 1];
    if (!host_string(a, name, sizeof name) || name[0] == '\0')
        host_fail(h, ErrFile);

    // Everything that owns memory ends before host_fail and host_warn, which
    // may not return through this frame. The texts have room for the whole name.
    char message[sizeof name + 512] = "";
    char warning[sizeof name + 512] = "";
    bool alloc_failed = false;
    try {
        std::unique_ptr<reading> held(new reading); // large: not on the stack
        reading &r = *held;
        std::string warned;
        // The reader's hooks and R are process-wide: the file is read with
        // the host held, which on the Python host (the GIL) lets one thread
        // read at a time, as a mutex would, and needs none of the module's
        // own (the sources build with compilers whose threads library has
        // none). The notes are then the call's own: timed and sorted
        // without the host.
        std::string failure = read_file(home_expanded(name).c_str(), name, r, warned);
        if (!failure.empty()) {
            std::snprintf(message, sizeof message, "%s", failure.c_str());
        } else {
            std::snprintf(warning, sizeof warning, "%s", warned.c_str());
            host_compute_begin(h);
            // The tempo maps: the whole file's, or each track's in format 2.
            const bool per_track = r.format == 2;
            std::vector<tempo_map> maps(per_track ? r.tempos.size() : 1);
            for (size_t i = 0; i < maps.size(); i++) {
                tempomap_init(maps[i], r.division);
                for (size_t t = 0; t < r.tempos.size(); t++)
                    if (!per_track || t == i)
                        for (const auto &c : r.tempos[t])
                            tempomap_add(maps[i], c.first, c.second);
                tempomap_finish(maps[i]);
            }
            std::vector<note> &ns = r.notes;
            // The order of the note-ons (track by track), then by onset
            // time: the stable sort keeps that order among equal onsets.
            std::sort(ns.begin(), ns.end(), [](const note &x, const note &y) { return x.order < y.order; });
            std::vector<double> on(ns.size()), off(ns.size());
            for (size_t i = 0; i < ns.size(); i++) {
                const tempo_map &m = maps[per_track ? (size_t)ns[i].track - 1 : 0];
                on[i] = tempomap_seconds(m, ns[i].on);
                off[i] = tempomap_seconds(m, ns[i].off);
            }
            std::vector<size_t> idx(ns.size());
            for (size_t i = 0; i < idx.size(); i++)
                idx[i] = i;
            std::stable_sort(idx.begin(), idx.end(), [&](size_t x, size_t y) { return on[x] < on[y]; });
            host_compute_end(h);

            const long long n = (long long)ns.size();
            host_out o;
            if (!host_new_real(h, OUT_N, n, 6, &o)) {
                alloc_failed = true;
            } else {
                for (long long i = 0; i < n; i++) {
                    const note &x = ns[idx[(size_t)i]];
                    o.p[i] = on[idx[(size_t)i]];
                    o.p[n + i] = off[idx[(size_t)i]];
                    o.p[2 * n + i] = x.chan;
                    o.p[3 * n + i] = x.key;
                    o.p[4 * n + i] = x.vel;
                    o.p[5 * n + i] = x.track;
                }
            }
            if (!alloc_failed && host_nout(h) > OUT_T) {
                // Each map's changes, with the tempo of tick 0 first.
                std::vector<double> rows;
                const bool smpte = (r.division & 0x8000) != 0;
                for (size_t i = 0; i < maps.size() && !smpte; i++) {
                    const tempo_map &m = maps[i];
                    const double track = per_track ? (double)(i + 1) : 0.0;
                    if (m.changes.empty() || m.changes[0].tick != 0)
                        rows.insert(rows.end(), {0.0, 0.0, 500000.0, track});
                    for (const tempo_change &c : m.changes)
                        rows.insert(rows.end(), {(double)c.tick, tempomap_seconds(m, c.tick),
                                                 (double)c.tempo, track});
                }
                const long long k = (long long)rows.size() / 4;
                host_out t;
                if (!host_new_real(h, OUT_T, k, 4, &t)) {
                    alloc_failed = true;
                } else {
                    for (long long i = 0; i < k; i++)
                        for (int c = 0; c < 4; c++)
                            t.p[c * k + i] = rows[(size_t)(4 * i + c)];
                }
            }
        }
    } catch (const std::bad_alloc &) {
        host_compute_end(h);
        alloc_failed = true;
    }
    if (message[0] != '\0')
        host_fail(h, message);
    if (alloc_failed)
        host_fail(h, ErrAlloc);
    if (warning[0] != '\0')
        host_warn(h, TrailingId, warning);
}

} // namespace

HOST_MODULE(midi_notes, gateway)

// SPDX-License-Identifier: MIT
// What a run leaves on every kind of output path: the old content kept or
// the correct file written, and the exit status, for folders and files the
// user may not write, names without room for a temporary file, a file
// system without a free inode, closed standard streams, appending outputs,
// names of standard output, links, sticky folders and signals. Each case
// runs in a fresh folder of its own, removed at the end. Cases that need a
// second user run it as nobody when the tests run as root, and as the
// tests' own user otherwise; cases that need root are skipped without it.
#include <gtest/gtest.h>

#include "run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Two tracks, so that a length patched in the wrong place shows.
const std::string Song = "MFile 1 2 96\n"
                         "MTrk\n0 TimeSig 3/4 24 8\n0 Tempo 500000\nTrkEnd\n"
                         "MTrk\n0 On ch=1 n=60 v=100\n96 Off ch=1 n=60 v=0\n"
                         "96 Meta Text \"a text event\"\nTrkEnd\n";
// A complete file with a range error: reported (status 1) and still written.
const std::string Bad = "MFile 0 1 96\nMTrk\n0 On ch=1 n=300 v=1\nTrkEnd\n";
const std::string Precious = "precious\n";

// A fresh folder holding s.txt, s.mid (its MIDI file), ref.txt (what
// mididis prints for s.mid), bad.txt and badref.mid (what midiasm writes for
// it), garbage.txt; removed with all it holds, whatever its permissions.
struct Folder {
    std::string path;
    std::vector<std::string> mounts;
    bool ok = false; // the fixtures are there
    Folder()
    {
        std::string base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        std::string tmpl = base + "/outputs-test-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            return;
        path = tmpl;
        chmod(path.c_str(), 0755); // the second user works in it too
        spit(path + "/s.txt", Song);
        spit(path + "/bad.txt", Bad);
        spit(path + "/garbage.txt", "garbage\n");
        ok = run("midiasm s.txt s.mid && mididis s.mid ref.txt && "
             "{ midiasm bad.txt badref.mid 2>/dev/null; test -s badref.mid; }")
             .status == 0;
    }
    ~Folder()
    {
        for (const std::string &m : mounts)
            std::system(("umount '" + path + "/" + m + "' 2>/dev/null").c_str());
        std::system(("chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string &name) const { return slurp(path + "/" + name); }
    bool has(const std::string &name) const
    {
        struct stat st;
        return lstat((path + "/" + name).c_str(), &st) == 0;
    }
    // Runs a bash command line in the folder, both programs on the path;
    // its standard output and error are captured beside it.
    Result run(const std::string &cmd) const
    {
        std::string script = path + "/.cmd";
        spit(script, "cd '" + path + "' && PATH=" BINDIRS ":$PATH\n" + cmd + "\n");
        return capture("bash '" + script + "'", path + "/.std");
    }
    // Names starting with a dot other than the test's own: temporary files.
    std::vector<std::string> leftovers(const std::string &sub = "") const
    {
        std::vector<std::string> found;
        DIR *d = opendir((path + "/" + sub).c_str());
        for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;) {
            std::string n = e->d_name;
            if (n[0] == '.' && n != "." && n != ".." && n != ".cmd" && n.compare(0, 5, ".std.") != 0)
                found.push_back(n);
        }
        if (d != nullptr)
            closedir(d);
        return found;
    }
};

bool root() { return geteuid() == 0; }

// The command prefix that runs as a second user: nobody under root, the
// tests' own user otherwise (who is not root, so permissions apply).
std::string as_user()
{
    return root() ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
}

// A second user needs to reach the folder: not when it lies below one that
// is closed to others.
bool second_user_reaches(const Folder &f)
{
    return f.run(as_user() + "test -r s.txt -a -x .").status == 0;
}

struct Case {
    const char *name;
    const char *setup;  // bash, as the tests' user (root in CI)
    const char *cmd;    // bash; $AS runs as the second user
    int status;
    const char *err;    // exact standard error of cmd, or null: not checked
    std::vector<std::pair<const char *, const char *>> files; // name, content ("<name": that file's)
    const char *check;  // bash that must end with status 0 afterwards, or null
    bool needs_root;    // the set-up makes other users' files
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Outputs : public ::testing::TestWithParam<Case> {};

TEST_P(Outputs, LeaveTheOldContentOrTheRightFile)
{
    const Case &c = GetParam();
    if (c.needs_root && !root())
        GTEST_SKIP() << "needs root to make another user's files";
    Folder f;
    ASSERT_TRUE(f.ok);
    if ((std::string(c.cmd) + c.setup).find("$AS") != std::string::npos && !second_user_reaches(f))
        GTEST_SKIP() << "a second user cannot reach " << f.path;
    Result s = f.run(std::string("AS='") + as_user() + "'\n" + c.setup);
    ASSERT_EQ(s.status, 0) << s.err;
    Result r = f.run(std::string("AS='") + as_user() + "'\n" + c.cmd);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err != nullptr) {
        EXPECT_EQ(r.err, c.err);
    }
    for (const auto &want : c.files) {
        std::string content = want.second[0] == '<' ? f.file(want.second + 1) : want.second;
        EXPECT_TRUE(f.has(want.first)) << want.first;
        EXPECT_EQ(f.file(want.first), content) << want.first;
    }
    if (c.check != nullptr) {
        Result k = f.run(c.check);
        EXPECT_EQ(k.status, 0) << c.check << "\n" << k.out << k.err;
    }
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
}

// A name of 250 bytes, near the longest a folder takes.
#define N250 "$(printf 'n%.0s' $(seq 250))"

INSTANTIATE_TEST_SUITE_P(
    EveryPath, Outputs,
    ::testing::Values(
        // A folder the user may not write, holding a file the user may:
        // no temporary file beside it, so the output is refused.
        Case{"unwritable_folder_bad_input",
             "mkdir d; echo precious > d/out; chmod 666 d/out; chmod 555 d",
             "$AS midiasm garbage.txt d/out", 1,
             "midiasm: d/out: no temporary file can be made beside it: Permission denied\n",
             {{"d/out", "precious\n"}}, nullptr, false},
        Case{"unwritable_folder_good_input",
             "mkdir d; echo precious > d/out; chmod 666 d/out; chmod 555 d",
             "$AS midiasm s.txt d/out", 1,
             "midiasm: d/out: no temporary file can be made beside it: Permission denied\n",
             {{"d/out", "precious\n"}}, nullptr, false},
        Case{"unwritable_folder_text",
             "mkdir d; echo precious > d/out; chmod 666 d/out; chmod 555 d",
             "$AS mididis s.mid d/out", 1,
             "mididis: d/out: no temporary file can be made beside it: Permission denied\n",
             {{"d/out", "precious\n"}}, nullptr, false},
        Case{"unwritable_folder_new_file", "mkdir d; chmod 555 d", "$AS midiasm s.txt d/new", 1,
             "midiasm: d/new: Permission denied\n", {}, "test ! -e d/new", false},
        // A name that leaves no room for the temporary file's dot and
        // suffix: the temporary file takes a shorter name.
        Case{"longest_name_bad_input", "echo precious > " N250, "midiasm garbage.txt " N250, 1,
             "garbage.txt:1: Missing MFile - can't continue\n*** garbage ***\n", {}, "test \"$(cat " N250 ")\" = precious", false},
        Case{"longest_name_good_input", "echo precious > " N250, "midiasm s.txt " N250, 0, "", {},
             "cmp " N250 " s.mid", false},
        Case{"longest_name_text", "echo precious > " N250, "mididis s.mid " N250, 0, "", {},
             "cmp " N250 " ref.txt", false},
        // Standard streams closed at start-up: the input does not become
        // standard output, the output file does not receive the reports.
        Case{"closed_stdout", "echo precious > keep.txt", "mididis s.mid keep.txt >&-", 0, "",
             {{"keep.txt", "<ref.txt"}}, nullptr, false},
        Case{"closed_stdin_and_stdout", "echo precious > keep.mid", "midiasm s.txt keep.mid <&- >&-", 0, "",
             {{"keep.mid", "<s.mid"}}, nullptr, false},
        Case{"closed_stderr_good_file", "echo precious > e.mid", "midiasm - e.mid < bad.txt 2>&-", 1, "",
             {{"e.mid", "<badref.mid"}}, nullptr, false},
        Case{"closed_stderr_garbage", "echo precious > e.mid", "midiasm - e.mid < garbage.txt 2>&-", 1, "",
             {{"e.mid", "precious\n"}}, nullptr, false},
        // Appending outputs: the tracks are held until their length is known.
        Case{"append_new", "", "midiasm s.txt >> new.mid", 0, "", {{"new.mid", "<s.mid"}}, nullptr, false},
        Case{"append_running_status", "", "midiasm -r s.txt >> new.mid && midiasm -r s.txt r.mid", 0, "",
             {{"new.mid", "<r.mid"}}, nullptr, false},
        Case{"append_after_old", "echo log > app.mid", "midiasm s.txt >> app.mid", 0,
             "", {}, "printf 'log\\n' | cat - s.mid | cmp - app.mid", false},
        // A name of the program's own standard output is written through it.
        // /dev/stdout is a link to /proc/self/fd/1: a link of the test's own
        // stands for it, so that no test names a path under /dev.
        Case{"stdout_link_appended", "echo 'log line' > log.txt; ln -s /proc/self/fd/1 so",
             "mididis s.mid so >> log.txt", 0, "", {},
             "printf 'log line\\n' | cat - ref.txt | cmp - log.txt && test -L so", false},
        Case{"proc_fd_1_appended", "echo 'log line' > log.txt", "mididis s.mid /proc/self/fd/1 >> log.txt", 0,
             "", {}, "printf 'log line\\n' | cat - ref.txt | cmp - log.txt", false},
        Case{"own_name_appended", "echo 'log line' > log.txt", "mididis s.mid log.txt >> log.txt", 0, "", {},
             "printf 'log line\\n' | cat - ref.txt | cmp - log.txt", false},
        Case{"stdout_link_midi_appended", "echo log > app.mid; ln -s /proc/self/fd/1 so",
             "midiasm s.txt so >> app.mid", 0, "", {},
             "printf 'log\\n' | cat - s.mid | cmp - app.mid && test -L so", false},
        Case{"stdout_link_midi_redirected", "echo precious > out.mid; ln -s /proc/self/fd/1 so",
             "midiasm s.txt so > out.mid", 0, "", {{"out.mid", "<s.mid"}}, "test -L so", false},
        Case{"stdout_link_pipe", "ln -s /proc/self/fd/1 so", "set -o pipefail; mididis s.mid so | cat > out.txt",
             0, "", {{"out.txt", "<ref.txt"}}, "test -L so", false},
        // Links: written through, also when they name nothing yet.
        Case{"dangling_link", "mkdir other; ln -s other/notyet.mid dang.mid", "midiasm s.txt dang.mid", 0,
             "", {{"other/notyet.mid", "<s.mid"}}, "test -L dang.mid && cmp dang.mid s.mid", false},
        Case{"dangling_link_chain", "mkdir other; ln -s other/notyet.txt b; ln -s b a", "mididis s.mid a", 0,
             "", {{"other/notyet.txt", "<ref.txt"}}, "test -L a && test -L b", false},
        Case{"dangling_link_no_folder", "ln -s other/notyet.mid dang.mid", "midiasm s.txt dang.mid", 1,
             "midiasm: dang.mid: No such file or directory\n", {}, "test -L dang.mid && test ! -e other",
             false},
        Case{"link_loop", "ln -s a b; ln -s b a", "midiasm s.txt a", 1,
             "midiasm: a: Too many levels of symbolic links\n", {}, "test -L a && test -L b", false},
        // Hard links: the name written gets a new file, the others keep
        // the old one (as sed -i does).
        Case{"hard_link", "echo precious > a.txt; ln a.txt b.txt", "mididis s.mid a.txt", 0, "",
             {{"a.txt", "<ref.txt"}, {"b.txt", "precious\n"}}, nullptr, false},
        // Permissions as the shell has them.
        Case{"read_only_file",
             "chmod 777 .; echo keep > ro.txt; chmod 444 ro.txt",
             "$AS mididis s.mid ro.txt", 1, "mididis: ro.txt: Permission denied\n", {{"ro.txt", "keep\n"}},
             nullptr, false},
        Case{"read_only_file_as_root", "echo keep > ro.mid; chmod 444 ro.mid", "midiasm s.txt ro.mid", 0, "",
             {{"ro.mid", "<s.mid"}}, "test \"$(stat -c %a ro.mid)\" = 444", true},
        Case{"other_users_file", "chmod 777 .; echo keep > theirs.mid; chmod 644 theirs.mid",
             "$AS midiasm s.txt theirs.mid", 1, "midiasm: theirs.mid: Permission denied\n",
             {{"theirs.mid", "keep\n"}}, nullptr, true},
        Case{"keeps_mode_owner_and_group",
             "echo keep > o.mid; chown nobody:nogroup o.mid; chmod 640 o.mid", "midiasm s.txt o.mid", 0, "",
             {{"o.mid", "<s.mid"}}, "test \"$(stat -c %a:%U:%G o.mid)\" = 640:nobody:nogroup", true},
        Case{"others_file_in_sticky_folder",
             "mkdir -m 1777 st; echo keep > st/f; chmod 666 st/f", "$AS mididis s.mid st/f", 1,
             "mididis: st/f: another user's file in a sticky folder cannot be replaced: "
             "Operation not permitted\n",
             {{"st/f", "keep\n"}}, nullptr, true},
        Case{"own_file_in_sticky_folder",
             "mkdir -m 1777 st; $AS sh -c 'echo keep > st/f'", "$AS mididis s.mid st/f", 0, "",
             {{"st/f", "<ref.txt"}}, nullptr, false},
        // A link another user planted in a sticky folder that every user may
        // write is not followed, also when it names nothing yet: it could
        // aim the output at any file of the user's.
        Case{"planted_link_in_sticky_folder",
             "mkdir -m 1777 st; echo precious > mine.txt; $AS ln -s ../mine.txt st/out.txt", "mididis s.mid st/out.txt",
             1, "mididis: st/out.txt: another user's link in a sticky folder is not followed: Permission denied\n",
             {{"mine.txt", "precious\n"}}, "test -L st/out.txt", true},
        Case{"planted_dangling_link_in_sticky_folder",
             "mkdir -m 1777 st; $AS ln -s ../made.mid st/out.mid", "midiasm s.txt st/out.mid", 1,
             "midiasm: st/out.mid: another user's link in a sticky folder is not followed: Permission denied\n",
             {}, "test ! -e made.mid", true},
        Case{"planted_link_chain_in_sticky_folder",
             "mkdir -m 1777 st; echo precious > mine.txt; ln -s st/out.txt a; $AS ln -s ../mine.txt st/out.txt",
             "mididis s.mid a", 1,
             "mididis: a: another user's link in a sticky folder is not followed: Permission denied\n",
             {{"mine.txt", "precious\n"}}, nullptr, true},
        // The folder's owner's link, or one's own, is followed there.
        Case{"folder_owners_link_in_sticky_folder",
             "mkdir -m 1777 st; chown nobody st; echo precious > mine.txt; chmod 666 mine.txt; "
             "$AS ln -s ../mine.txt st/out.txt",
             "mididis s.mid st/out.txt", 0, "", {{"mine.txt", "<ref.txt"}}, "test -L st/out.txt", true},
        Case{"own_link_in_sticky_folder", "mkdir -m 1777 st; echo precious > mine.txt; ln -s ../mine.txt st/out.txt",
             "mididis s.mid st/out.txt", 0, "", {{"mine.txt", "<ref.txt"}}, "test -L st/out.txt", false},
        // A link in a sticky folder that not every user may write is followed.
        Case{"link_in_closed_sticky_folder",
             "mkdir -m 1775 st; echo precious > mine.txt; chmod 666 mine.txt; $AS ln -s ../mine.txt st/out.txt || "
             "{ chmod 1777 st; $AS ln -s ../mine.txt st/out.txt; chmod 1775 st; }",
             "mididis s.mid st/out.txt", 0, "", {{"mine.txt", "<ref.txt"}}, nullptr, true}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// A file system without a free inode: no temporary file, so refused, and
// the old file stays. Needs root to mount.
TEST(Outputs, NoFreeInode)
{
    Folder f;
    ASSERT_TRUE(f.ok);
    if (f.run("mkdir m && mount -t tmpfs -o size=64m,nr_inodes=3 tmpfs m").status != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    f.mounts.push_back("m");
    ASSERT_EQ(f.run("echo precious > m/out && touch m/x").status, 0);
    for (const char *cmd : {"midiasm garbage.txt m/out", "midiasm s.txt m/out", "mididis s.mid m/out"}) {
        Result r = f.run(cmd);
        EXPECT_EQ(r.status, 1) << cmd;
        if (std::string(cmd) != "midiasm garbage.txt m/out") {
            EXPECT_EQ(r.err, std::string(cmd).substr(0, 7) +
                                 ": m/out: no temporary file can be made beside it: No space left on device\n");
        }
        EXPECT_EQ(f.file("m/out"), Precious) << cmd;
    }
    EXPECT_EQ(f.leftovers("m"), std::vector<std::string>{});
}

// midiasm reading its notation from a pipe the test holds open, so that a
// signal comes while the temporary file exists. `ignored`: the signal is
// ignored when the program starts (nohup).
struct Held {
    pid_t pid = -1;
    int in = -1;
};

Held start(const Folder &f, bool ignore_hup, const char *out = "out.mid", const std::string &sub = "")
{
    int p[2];
    Held h;
    if (pipe(p) != 0)
        return h;
    std::fflush(nullptr);
    h.pid = fork();
    if (h.pid == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < 32; sig++)
            std::signal(sig, SIG_DFL);
        if (ignore_hup)
            std::signal(SIGHUP, SIG_IGN);
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (chdir(f.path.c_str()) != 0)
            _exit(126);
        std::string exe = std::string(BINDIR_MIDIASM) + "/midiasm";
        execl(exe.c_str(), "midiasm", "-", out, (char *)nullptr);
        _exit(127);
    }
    close(p[0]);
    h.in = p[1];
    // The temporary file shows that the output is open.
    for (int i = 0; i < 1000 && f.leftovers(sub).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return h;
}

// Writes the rest of the input, closes it and waits: the shell's status.
int finish(Held &h, const std::string &text)
{
    if (write(h.in, text.data(), text.size()) != (ssize_t)text.size()) {
        // a process already gone: its status tells
    }
    close(h.in);
    int st = 0;
    waitpid(h.pid, &st, 0);
    return shell_status(st);
}

TEST(Signals, IgnoredAtStartStayIgnored)
{
    Folder f;
    ASSERT_TRUE(f.ok);
    spit(f.path + "/out.mid", Precious);
    std::signal(SIGPIPE, SIG_IGN);
    Held h = start(f, true);
    ASSERT_GT(h.pid, 0);
    ASSERT_EQ(f.leftovers().size(), 1u);
    kill(h.pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(finish(h, Song), 0);
    EXPECT_EQ(f.file("out.mid"), f.file("s.mid"));
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
}

TEST(Signals, EndTheRunAndRemoveTheTemporaryFile)
{
    Folder f;
    ASSERT_TRUE(f.ok);
    spit(f.path + "/out.mid", Precious);
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2}) {
        Held h = start(f, false);
        ASSERT_GT(h.pid, 0);
        ASSERT_EQ(f.leftovers().size(), 1u) << sig;
        if (write(h.in, Song.data(), 20) != 20) { // a part of the input, the rest never comes
        }
        kill(h.pid, sig);
        EXPECT_EQ(finish(h, ""), 128 + sig) << sig;
        EXPECT_EQ(f.file("out.mid"), Precious) << sig;
        EXPECT_EQ(f.leftovers(), std::vector<std::string>{}) << sig;
    }
}

// The output's folder renamed, or swapped for a link to another folder,
// while the run goes on: the file is written into the folder the run
// started with, nothing is left there but the file, and nothing happens in
// the other folder, not even to a file there of the temporary file's name.
TEST(Outputs, FolderMovedDuringTheRun)
{
    std::signal(SIGPIPE, SIG_IGN);
    for (bool swapped : {false, true}) {
        Folder f;
        ASSERT_TRUE(f.ok);
        ASSERT_EQ(mkdir((f.path + "/out").c_str(), 0755), 0);
        spit(f.path + "/out/out.mid", Precious);
        Held h = start(f, false, "out/out.mid", "out");
        ASSERT_GT(h.pid, 0);
        std::vector<std::string> temp = f.leftovers("out");
        ASSERT_EQ(temp.size(), 1u);
        if (write(h.in, Song.data(), 20) != 20) {
        }
        ASSERT_EQ(rename((f.path + "/out").c_str(), (f.path + "/moved").c_str()), 0);
        if (swapped) {
            ASSERT_EQ(mkdir((f.path + "/other").c_str(), 0755), 0);
            ASSERT_EQ(symlink("other", (f.path + "/out").c_str()), 0);
            spit(f.path + "/other/" + temp[0], "planted\n");
            spit(f.path + "/other/out.mid", "theirs\n");
        }
        EXPECT_EQ(finish(h, Song.substr(20)), 0) << swapped;
        EXPECT_EQ(f.file("moved/out.mid"), f.file("s.mid")) << swapped;
        EXPECT_EQ(f.leftovers("moved"), std::vector<std::string>{}) << swapped;
        if (swapped) {
            EXPECT_EQ(f.file("other/out.mid"), "theirs\n");
            EXPECT_EQ(f.file("other/" + temp[0]), "planted\n");
        }
    }
}

// Under -s standard output is held in a file of TMPDIR's folder until the
// run ends; a folder where it cannot be held is named in the message.
TEST(Outputs, HeldOutputGoesToTmpdir)
{
    Folder f;
    ASSERT_TRUE(f.ok);
    for (const char *cmd : {"mididis -s s.mid", "midiasm -s s.txt"}) {
        Result r = f.run(std::string("TMPDIR=\"$PWD/none\" ") + cmd + " > out");
        EXPECT_EQ(r.err, std::string(cmd).substr(0, 7) + ": " + f.path +
                             "/none: holding standard output until the run ends: No such file or directory\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(f.file("out"), "");
        r = f.run(std::string("mkdir -p held && TMPDIR=\"$PWD/held\" ") + cmd + " > out && ls -A held");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_EQ(r.out, ""); // nothing left there
    }
    EXPECT_EQ(f.file("out"), f.file("s.mid"));
    // A full folder (a tmpfs of one page, as root).
    if (f.run("mkdir m && mount -t tmpfs -o size=4k tmpfs m").status != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    f.mounts.push_back("m");
    std::string big = "MFile 0 1 96\nMTrk\n";
    for (int i = 0; i < 3000; i++)
        big += "1 On ch=1 n=60 v=64\n";
    spit(f.path + "/big.txt", big + "TrkEnd\n");
    ASSERT_EQ(f.run("midiasm big.txt big.mid").status, 0);
    for (const char *cmd : {"mididis -s big.mid", "midiasm -s big.txt"}) {
        Result r = f.run(std::string("TMPDIR=m ") + cmd + " > out");
        EXPECT_EQ(r.err, std::string(cmd).substr(0, 7) +
                             ": m: holding standard output until the run ends: No space left on device\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(f.file("out"), "");
    }
}

// A named output waits for the disk only where it replaces a file, which a
// crash of the machine must not leave cut short: the file's bytes before
// the rename, the folder after it. A new file is not waited for.
TEST(Outputs, DiskWaitOnlyWhereAFileIsReplaced)
{
    Folder f;
    ASSERT_TRUE(f.ok);
    if (f.run("strace -f -qq -e trace=none -o /dev/null true").status != 0)
        GTEST_SKIP() << "strace cannot trace here";
    for (const char *cmd : {"mididis s.mid", "midiasm s.txt"}) {
        // LeakSanitizer cannot run under ptrace: the sanitizer build's leak check is off here.
        std::string trace =
            std::string("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=fsync,fdatasync,syncfs,sync -o t ") + cmd;
        Result r = f.run("rm -f new && " + trace + " new && grep -c sync t || true");
        EXPECT_EQ(r.out, "0\n") << cmd;
        r = f.run("echo precious > old && " + trace + " old && grep -c 'fsync(' t");
        EXPECT_EQ(r.out, "2\n") << cmd;
        EXPECT_NE(f.file("old"), Precious);
    }
}

} // namespace

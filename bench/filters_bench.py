#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Speed, start-up and memory of mididis and midiasm against their peers
(midicsv and csvmidi, Debian package midicsv) and against the floor
programs floor_dis and floor_asm of this folder. Run by hand; prints the
figures with each target and whether it is met, judges nothing else.

Usage: bench/filters_bench.py [--rounds N] [--bin DIR] [--only PART,...]
  --rounds N  alternating timed rounds of each comparison (default 5)
  --bin DIR   folder holding mididis/mididis and midiasm/midiasm (default:
              builds build/bench, Release)
  --only      some of: big, options, named, tracks, corpus, tiny, memory
Environment: MIDI_CORPUS_DIR, the folder of real files (default
../shared/corpus/midi when present); BENCH_DIR, scratch folder (default
build/bench-data).

On a shared machine whose processors are not equally busy, running the
whole script on one of them (taskset -c N bench/filters_bench.py ...) steadies
the figures; every program it times is single-threaded.

The floors read the input whole and handle only the lines (or events) the
benchmark's files are mostly made of; their output is checked first against
the real programs' on the same events, and a mismatch stops the run.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from make_big_midi import varlen  # noqa: E402
CHANNEL_WORDS = ("On", "Off", "PoPr", "Par", "Pb", "PrCh", "ChPr")


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def run(cmd, out=None, ok=(0,)):
    """Wall seconds of one run, standard output to `out` (a path) or nowhere."""
    with open(out or os.devnull, "wb") as f:
        t = time.perf_counter()
        p = subprocess.run(cmd, stdout=f, stderr=subprocess.PIPE)
        dt = time.perf_counter() - t
    if ok is not None and p.returncode not in ok:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")[:300]))
    return dt


def spawn_loop(cmds):
    """Wall seconds of running each command in turn, output discarded."""
    null = os.open(os.devnull, os.O_RDWR)
    fa = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    t = time.perf_counter()
    for c in cmds:
        pid = os.posix_spawn(c[0], c, os.environ, file_actions=fa)
        os.waitpid(pid, 0)
    dt = time.perf_counter() - t
    os.close(null)
    return dt


def mark(value, target):
    return "%.3f (target <= %g: %s)" % (value, target, "met" if value <= target else "MISSED")


def alternate(label, cmds, rounds, ref=1, floor=None, target=None, floor_target=None):
    """Times the commands of `cmds` (name -> (argv, outpath)) in turn for each
    round and prints every run, the ratio of the first to `ref`'s per round,
    medians and minima."""
    names = list(cmds)
    times = {n: [] for n in names}
    for n in names:  # warm-up
        run(*cmds[n])
    for _ in range(rounds):
        for n in names:
            times[n].append(run(*cmds[n]))
    me, peer = names[0], names[ref]
    print("== %s" % label)
    for n in names:
        print("  %-14s runs %s   median %.3f s  min %.3f s" % (
            n, " ".join("%.3f" % x for x in times[n]), statistics.median(times[n]), min(times[n])))
    per = [a / b for a, b in zip(times[me], times[peer])]
    print("  %s/%s per round: %s" % (me, peer, " ".join("%.3f" % r for r in per)))
    med = statistics.median(times[me]) / statistics.median(times[peer])
    mn = min(times[me]) / min(times[peer])
    print("  ratio of medians %s, of minima %.3f" % (mark(med, target) if target else "%.3f" % med, mn))
    if floor:
        fm = statistics.median(times[me]) / statistics.median(times[floor])
        print("  %s/%s (floor): medians %s, minima %.3f" % (
            me, floor, mark(fm, floor_target) if floor_target else "%.3f" % fm,
            min(times[me]) / min(times[floor])))
    return times


def option_ratios(prog, t, targets=None):
    """Each option set's time over the default's: per round, their median
    (judged: a shared machine slows whole rounds down, which a ratio within
    the round cancels) and the ratio of the medians. `targets` gives a set
    a target of its own (else 1.3)."""
    for k in list(t)[1:]:
        per = [a / b for a, b in zip(t[k], t["default"])]
        print("  %s %-6s / default: per round %s; median of those %s; ratio of medians %.3f" % (
            prog, k, " ".join("%.3f" % r for r in per), mark(statistics.median(per), (targets or {}).get(k, 1.3)),
            statistics.median(t[k]) / statistics.median(t["default"])))


def write_many_tracks(path, ntracks=30000, nevents=16):
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, ntracks, 96))
        for t in range(ntracks):
            ev = bytearray()
            for i in range(nevents // 2):
                key = 40 + (t + i) % 40
                ev += varlen(i * 7 % 30) + bytes([0x90 | t % 16, key, 80])
                ev += varlen(24) + bytes([0x80 | t % 16, key, 0])
            ev += b"\x00\xff\x2f\x00"
            f.write(b"MTrk" + struct.pack(">I", len(ev)) + ev)


def peak_kb(cmd, stdin=None, stdout=None):
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=stdin,
                       stdout=stdout or subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(p.stderr.decode().split()[-1])


def empty_program(j):
    """A program that does nothing, linked like the C programs: the cost of
    the loop and of a process."""
    exe = j("empty")
    if not os.path.exists(exe):
        with open(exe + ".c", "w") as f:
            f.write("int main(void) { return 0; }\n")
        sh(["cc", "-O2", "-o", exe, exe + ".c"])
    return exe


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--bin", default="")
    ap.add_argument("--only", default="big,options,named,tracks,corpus,tiny,memory")
    a = ap.parse_args()
    parts = set(a.only.split(","))
    os.chdir(ROOT)
    for p in ("midicsv", "csvmidi"):
        if not shutil.which(p):
            sys.exit("%s is not installed (Debian package midicsv)" % p)
    b = a.bin
    if not b:
        b = "build/bench"
        sh(["cmake", "-S", ".", "-B", b, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
            "-DWITH_OCTAVE=OFF"], stdout=subprocess.DEVNULL)
        sh(["cmake", "--build", b, "--target", "mididis", "midiasm", "-j6"], stdout=subprocess.DEVNULL)
    dis, asm = os.path.join(b, "mididis/mididis"), os.path.join(b, "midiasm/midiasm")
    data = os.environ.get("BENCH_DIR", "build/bench-data")
    os.makedirs(data, exist_ok=True)
    j = lambda n: os.path.join(data, n)
    fdis, fasm = j("floor_dis"), j("floor_asm")
    for src, exe in (("bench/floor_dis.cpp", fdis), ("bench/floor_asm.cpp", fasm)):
        sh(["c++", "-O2", "-o", exe, src])
    corpus = os.environ.get("MIDI_CORPUS_DIR", "")
    if not corpus and os.path.isdir("../shared/corpus/midi"):
        corpus = "../shared/corpus/midi"
    midicsv, csvmidi = shutil.which("midicsv"), shutil.which("csvmidi")
    print("mididis %s, midiasm %s, %d rounds" % (dis, asm, a.rounds))

    big = j("big.mid")
    if not os.path.exists(big):
        sh([sys.executable, "bench/make_big_midi.py", "--mb", "50", "--corpus", corpus, big],
           stdout=subprocess.DEVNULL)
    if parts & {"big", "options", "memory"}:
        run([dis, big], j("big.txt"))
        run([midicsv, big], j("big.csv"))
        # The floors against the real programs, on the events they handle.
        run([fdis, big], j("floor.txt"))
        with open(j("big.txt")) as f, open(j("chan.txt"), "w") as c, open(j("sub.txt"), "w") as s:
            for line in f:
                w = line.split(" ", 2)
                if len(w) > 1 and w[0].isdigit() and w[1] in CHANNEL_WORDS:
                    c.write(line)
                    s.write(line)
                elif w[0] in ("MFile", "MTrk\n", "TrkEnd\n") or line.endswith(" Meta TrkEnd\n"):
                    s.write(line)
        if open(j("floor.txt"), "rb").read() != open(j("chan.txt"), "rb").read():
            sys.exit("floor_dis prints other channel lines than mididis")
        run([asm, j("sub.txt"), j("sub-asm.mid")])
        run([fasm, j("sub.txt"), j("sub-floor.mid")])
        if open(j("sub-asm.mid"), "rb").read() != open(j("sub-floor.mid"), "rb").read():
            sys.exit("floor_asm writes other bytes than midiasm")
        print("floors checked: floor_dis prints mididis's %d channel lines, floor_asm writes midiasm's bytes"
              % sum(1 for _ in open(j("chan.txt"))))
        print("big file: %.1f MB MIDI, %.1f MB text, %.1f MB CSV" % tuple(
            os.path.getsize(j(n)) / 1e6 for n in ("big.mid", "big.txt", "big.csv")))

    if "big" in parts:
        alternate("MIDI -> text, 50 MB file", {
            "mididis": ([dis, big], None), "midicsv": ([midicsv, big], None),
            "floor_dis": ([fdis, big], None)}, a.rounds, floor="floor_dis", target=0.15, floor_target=1.5)
        alternate("text -> MIDI, 50 MB file", {
            "midiasm": ([asm, j("big.txt"), j("o1.mid")], None),
            "csvmidi": ([csvmidi, j("big.csv"), j("o2.mid")], None),
            "floor_asm": ([fasm, j("big.txt"), j("o3.mid")], None)},
            a.rounds, floor="floor_asm", target=0.2, floor_target=2.0)

    if "options" in parts:
        run([dis, "-t", "-g", big], j("big-tg.txt"))
        sets = {"default": [dis, big], "-t": [dis, "-t", big], "-t -g": [dis, "-t", "-g", big],
                "-n -v": [dis, "-n", "-v", big], "-u": [dis, "-u", big], "-F80": [dis, "-F80", big],
                "-e": [dis, "-e", big]}
        t = alternate("mididis option sets (first: default)", {
            k: (v, None) for k, v in sets.items()}, a.rounds)
        # -e reads a file twice: once for the tempo map, once to print.
        option_ratios("mididis", t, {"-e": 1.5})
        sets = {"default": [asm, j("big.txt"), j("o1.mid")], "-r": [asm, "-r", j("big.txt"), j("o1.mid")],
                "-g": [asm, "-g", j("big-tg.txt"), j("o1.mid")]}
        t = alternate("midiasm option sets (first: default; -g reads mididis -t -g's text)", {
            k: (v, None) for k, v in sets.items()}, a.rounds)
        option_ratios("midiasm", t)

    if "named" in parts:
        # A named output against the shell's redirection: a new file waits
        # for no disk; a replaced one for its bytes and its folder's entry.
        # Each run goes through sh alike, which removes what must be new.
        q = lambda *w: " ".join("'%s'" % x for x in w)
        alternate("named output, 50 MB file's text (first: a new file)", {
            "named new": (["sh", "-c", "rm -f %s; exec %s" % (q(j("n1.txt")), q(dis, big, j("n1.txt")))], None),
            "> file": (["sh", "-c", "rm -f %s; exec %s > %s" % (q(j("n0.txt")), q(dis, big), q(j("n0.txt")))], None),
            "named replaced": (["sh", "-c", "exec %s" % q(dis, big, j("n2.txt"))], None)}, a.rounds)
        alternate("named output, replacing a file (first: replaced)", {
            "named replaced": (["sh", "-c", "exec %s" % q(dis, big, j("n2.txt"))], None),
            "> file": (["sh", "-c", "rm -f %s; exec %s > %s" % (q(j("n0.txt")), q(dis, big), q(j("n0.txt")))], None)},
            a.rounds)

    if "tracks" in parts:
        m = j("tracks30k.mid")
        write_many_tracks(m)
        run([dis, m], j("tracks30k.txt"))
        run([midicsv, m], j("tracks30k.csv"))
        alternate("30000 tracks of 16 events, MIDI -> text", {
            "mididis": ([dis, m], None), "midicsv": ([midicsv, m], None)}, a.rounds, target=0.15)
        alternate("30000 tracks of 16 events, text -> MIDI", {
            "midiasm": ([asm, j("tracks30k.txt"), j("o1.mid")], None),
            "csvmidi": ([csvmidi, j("tracks30k.csv"), j("o2.mid")], None)}, a.rounds, target=0.3)

    if "corpus" in parts and corpus:
        files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus)
                       if os.path.isfile(os.path.join(corpus, n)))
        cdir = j("corpus")
        os.makedirs(cdir, exist_ok=True)
        texts, csvs = [], []
        for i, f in enumerate(files):
            tx, cs = os.path.join(cdir, "%d.txt" % i), os.path.join(cdir, "%d.csv" % i)
            run([dis, f], tx, ok=None)
            run([midicsv, f], cs, ok=None)
            texts.append(tx)
            csvs.append(cs)
        true = empty_program(j)
        loops = {
            "loop (empty)": [[true, f] for f in files],
            "mididis": [[dis, f] for f in files],
            "midicsv": [[midicsv, f] for f in files],
            "midiasm": [[asm, t, os.devnull] for t in texts],
            "csvmidi": [[csvmidi, c, os.devnull] for c in csvs],
        }
        times = {k: [] for k in loops}
        for _ in range(a.rounds):
            for k, v in loops.items():
                times[k].append(spawn_loop(v))
        print("== the %d corpus files, one process each (median of %d rounds)" % (len(files), a.rounds))
        loop = statistics.median(times["loop (empty)"])
        net = {k: statistics.median(v) - loop for k, v in times.items()}
        for k in loops:
            print("  %-12s median %.4f s  min %.4f s%s" % (
                k, statistics.median(times[k]), min(times[k]),
                "" if k == "loop (empty)" else "   net of the loop %.4f s" % net[k]))
        print("  mididis/midicsv net: %s" % mark(net["mididis"] / net["midicsv"], 0.5))
        print("  midiasm/csvmidi net: %s" % mark(net["midiasm"] / net["csvmidi"], 0.5))

    if "tiny" in parts:
        tiny = j("tiny.mid")
        with open(tiny, "wb") as f:
            ev = b"\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00"
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(ev)) + ev)
        run([dis, tiny], j("tiny.txt"))
        n = 300
        true = empty_program(j)
        lt = min(spawn_loop([[true, tiny]] * n) for _ in range(3)) / n
        td = min(spawn_loop([[dis, tiny]] * n) for _ in range(3)) / n
        ta = min(spawn_loop([[asm, j("tiny.txt"), os.devnull]] * n) for _ in range(3)) / n
        print("== a tiny file (best of 3 loops of %d runs)" % n)
        print("  empty program %.3f ms; mididis %.3f ms (net %.3f); midiasm %.3f ms (net %.3f)"
              % (lt * 1e3, td * 1e3, (td - lt) * 1e3, ta * 1e3, (ta - lt) * 1e3))
        print("  mididis run (ms): %s" % mark(td * 1e3, 1.5))
        print("  midiasm run (ms): %s" % mark(ta * 1e3, 1.5))

    if "memory" in parts:
        small = j("small.mid")
        if not os.path.exists(small):
            sh([sys.executable, "bench/make_big_midi.py", "--mb", "1", "--corpus", corpus, small],
               stdout=subprocess.DEVNULL)
        run([dis, small], j("small.txt"))
        print("== peak resident memory (kB)")
        print("  mididis: 1 MB file %d, 50 MB file %d" % (peak_kb([dis, small]), peak_kb([dis, big])))
        # -e reads a file twice, but holds what comes from a pipe.
        print("  mididis -e: 50 MB file %d, the same from a pipe %d" % (
            peak_kb([dis, "-e", big]), peak_kb(["sh", "-c", 'cat "$1" | exec "$0" -e', dis, big])))
        print("  midiasm: 1 MB file's text %d, 50 MB file's text %d" % (
            peak_kb([asm, j("small.txt"), j("o1.mid")]), peak_kb([asm, j("big.txt"), j("o1.mid")])))
        # On a pipe the writer holds one track: the longest track bounds memory.
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", asm, j("big.txt")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        c = subprocess.Popen(["cat"], stdin=p.stdout, stdout=subprocess.DEVNULL)
        p.stdout.close()
        err = p.communicate()[1]
        c.wait()
        print("  midiasm, 50 MB file's text to a pipe: %s" % err.decode().split()[-1])
    for n in ("o1.mid", "o2.mid", "o3.mid"):
        if os.path.exists(j(n)):
            os.remove(j(n))


if __name__ == "__main__":
    main()

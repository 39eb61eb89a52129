#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The notation's spellings are copied into the Vim syntax, the Emacs mode
and the corpus comparison with midicsv; each copy must hold exactly the
words of the keyword table, so that a keyword added to one place and not
the others fails here.

Usage: check_keyword_copies.py PRINT_KEYWORDS VIM_SYNTAX EMACS_MODE CORPUS_COMPARE
(PRINT_KEYWORDS prints the table: spelling, tab, token code.)
"""
import importlib.util
import re
import subprocess
import sys

META_BASE = 274
TEXT, UNREC = META_BASE + 1, META_BASE + 8  # the text meta events
CHANNEL = range(0x80, 0xF0)                  # channel-message keywords: their status byte


def table(program):
    rows = []
    for line in subprocess.run([program], capture_output=True, text=True, check=True).stdout.splitlines():
        name, code = line.split("\t")
        rows.append((name, int(code)))
    return rows


def split_words(rows):
    """Words and field names (with their '='), in lower case: the editors read any case."""
    words = {n.lower() for n, _ in rows if n.isalpha()}
    fields = {n.lower() for n, _ in rows if n.endswith("=")}
    return words, fields


def alternatives(text, opener, alt, closer):
    """Plain words of every regexp group (A|B|C) in text, written with the
    editor's opener, alternative and closer; a group followed by '=' gives
    field names."""
    words, fields = set(), set()
    word = r"[A-Za-z]+"
    # Each alternative a whole word: the run ends at an alternative or the closer.
    run = r"%s(%s(?:%s%s)*)(?=%s|%s)(%s=)?" % (re.escape(opener), word, re.escape(alt), word,
                                              re.escape(alt), re.escape(closer), re.escape(closer))
    for m in re.finditer(run, text):
        names = {w.lower() for w in m.group(1).split(alt)}
        if m.group(2):
            fields.update(n + "=" for n in names)
        else:
            words.update(names)
    return words, fields


def vim_copy(path):
    text = open(path, encoding="utf-8").read()
    words = set()
    for m in re.finditer(r"^syn keyword \w+ (.*)$", text, re.M):
        words.update(w.lower() for w in m.group(1).split())
    w, fields = alternatives(text, r"\%(", r"\|", r"\)")
    return words | w, fields


def emacs_copy(path):
    text = open(path, encoding="utf-8").read()
    words = set()
    for m in re.finditer(r"\(defconst midi-notation-(?:records|keywords)\s+'\((.*?)\)", text, re.S):
        words.update(w.lower() for w in re.findall(r'"([^"]*)"', m.group(1)))
    w, fields = alternatives(text, r"\\(?:", r"\\|", r"\\)")
    return words | w, fields


def compare(what, expected, found):
    problems = []
    if expected - found:
        problems.append("%s lacks %s" % (what, " ".join(sorted(expected - found))))
    if found - expected:
        problems.append("%s has %s, which the keyword table does not" % (what, " ".join(sorted(found - expected))))
    return problems


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    rows = table(sys.argv[1])
    words, fields = split_words(rows)
    problems = []
    for what, (w, f) in (("the Vim syntax", vim_copy(sys.argv[2])), ("the Emacs mode", emacs_copy(sys.argv[3]))):
        problems += compare(what + " (words)", words, w)
        problems += compare(what + " (field names)", fields, f)

    spec = importlib.util.spec_from_file_location("corpus_compare", sys.argv[4])
    cc = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(cc)
    text_meta = {n: c - META_BASE for n, c in rows if TEXT <= c <= UNREC}
    if cc.TEXT_META != text_meta:
        problems.append("corpus_compare.py TEXT_META is %s, the table gives %s" % (cc.TEXT_META, text_meta))
    # The printer writes the first spelling of each channel message (without -v).
    first = {}
    for n, c in rows:
        if c in CHANNEL:
            first.setdefault(c, n)
    if set(cc.DIS_CHANNEL) != set(first.values()):
        problems.append("corpus_compare.py DIS_CHANNEL names %s, the printer writes %s" %
                        (" ".join(sorted(cc.DIS_CHANNEL)), " ".join(sorted(first.values()))))
    for p in problems:
        print(p)
    print("%d keywords and %d field names: %s" %
          (len(words), len(fields), "%d copies differ" % len(problems) if problems else "every copy agrees"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

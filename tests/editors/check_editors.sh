#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads the editor files of the notation in the editor named and checks how
# they show the sample (check.vim, check.el), and that the editor's compile
# command runs midiasm on a file with faults and goes to each report's line
# (make.vim, compile.el, the latter also with the command the Emacs mode
# offers). Exit 77 (skipped) when the editor is not installed.
# Usage: check_editors.sh vim|emacs EDITORS_DIR SAMPLE MIDIASM_DIR
set -u
editor=$1 editors=$2 sample=$3 bindir=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v "$editor" >/dev/null || { echo "$editor not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Just some text.\nMFile is not at the start here.\n' > "$work/plain.txt"
cp "$sample" "$work/sample.txt"
cp "$here/bad.txt" "$work/bad.txt"
# The lines of bad.txt that midiasm reports.
want="4 5 6 8"
export PATH="$bindir:$PATH"
case $editor in
vim)
    vim -u NONE -N -es -i NONE --cmd "set rtp^=$editors/vim" \
        --cmd "let g:sample = '$work/sample.txt' | let g:plain = '$work/plain.txt'" \
        --cmd "let g:result = '$work/result'" \
        -c 'filetype on' -c 'syntax on' -S "$here/check.vim" </dev/null
    st=$?
    # Text piped in (mididis song.mid | vim -) is recognised too.
    timeout 60 vim -X -N -u NONE -i NONE --not-a-term --cmd "set rtp^=$editors/vim" \
        --cmd 'filetype on' -c "call writefile([&filetype], '$work/stdin')" -c 'qall!' - \
        < "$sample" >/dev/null 2>&1
    if [ "$(cat "$work/stdin" 2>/dev/null)" != midinotation ]; then
        echo "file type of the notation on standard input: $(cat "$work/stdin" 2>/dev/null)" >> "$work/result"
    fi
    vim -u NONE -N -es -i NONE --cmd "set rtp^=$editors/vim" \
        --cmd "let g:bad = '$work/bad.txt' | let g:result = '$work/make'" \
        --cmd "let g:want = [${want// /, }]" \
        -c 'filetype plugin on' -S "$here/make.vim" </dev/null || [ -s "$work/make" ] || echo ":make failed" >> "$work/make"
    cat "$work/make" >> "$work/result" 2>/dev/null
    # A text of whole-file bars (mididis -t -g) says so in its first line:
    # the same :make builds it, and the note that midiasm read it as -g is
    # no entry; only the fault at line 10 is.
    printf '%s\n' '# bars: whole file (read with midiasm -g)' 'MFile 1 2 96' MTrk '0:0:0 TimeSig 4/4 24 8' \
        '4:0:0 TimeSig 3/4 24 8' TrkEnd MTrk '3:3:50 On ch=1 n=1 v=1' '4:0:0 On ch=1 n=1 v=1' \
        '4:0:1 On ch=1 n=1 v=200' TrkEnd > "$work/bars.txt"
    vim -u NONE -N -es -i NONE --cmd "set rtp^=$editors/vim" \
        --cmd "let g:bad = '$work/bars.txt' | let g:result = '$work/make-bars'" \
        --cmd "let g:want = [10]" \
        -c 'filetype plugin on' -S "$here/make.vim" </dev/null || [ -s "$work/make-bars" ] || echo ":make of bars.txt failed" >> "$work/make-bars"
    cat "$work/make-bars" >> "$work/result" 2>/dev/null
    (exit $st)
    ;;
emacs)
    emacs --batch -Q -L "$editors/emacs" -l "$here/check.el" \
        "$work/sample.txt" "$work/plain.txt" "$work/result" </dev/null
    st=$?
    # shellcheck disable=SC2086
    emacs --batch -Q -l "$here/compile.el" "$work/bad.txt" "$work/compile" $want </dev/null \
        || [ -s "$work/compile" ] || echo "M-x compile failed" >> "$work/compile"
    cat "$work/compile" >> "$work/result" 2>/dev/null
    # The command the mode offers, on a name that needs quoting.
    mkdir "$work/mode"
    cp "$here/bad.txt" "$work/mode/bad song.txt"
    # shellcheck disable=SC2086
    emacs --batch -Q -L "$editors/emacs" -l "$here/compile.el" --mode \
        "$work/mode/bad song.txt" "$work/mode-compile" $want </dev/null \
        || [ -s "$work/mode-compile" ] || echo "M-x compile in the mode failed" >> "$work/mode-compile"
    cat "$work/mode-compile" >> "$work/result" 2>/dev/null
    (exit $st)
    ;;
esac
st=$?
[ -f "$work/result" ] && cat "$work/result"
if [ $st -ne 0 ] || [ -s "$work/result" ] || [ ! -f "$work/result" ]; then
    echo "$editor: the editor files fail (status $st)"
    exit 1
fi
echo "$editor: the editor files load and highlight the sample"

" SPDX-License-Identifier: MIT
" Vim compiler file for midiasm: :make writes the MIDI file of the text being
" edited (song.txt gives song.mid) and fills the quickfix list with its
" reports, which read "FILE:LINE: words: what was found". Other lines (the
" token behind a report, "*** x ***", and the program's own messages) show
" in the output of :make only.
if exists("current_compiler")
  finish
endif
let current_compiler = "midiasm"
if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif
let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=midiasm\ %:S\ %:r:S.mid
" midiasm's note that it read the text as -g, as the text's first line
" says, is no entry: the line is in view.
CompilerSet errorformat=%-G%f:%l:\ note:\ read\ as\ with\ -g%.%#,%f:%l:\ %m,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save

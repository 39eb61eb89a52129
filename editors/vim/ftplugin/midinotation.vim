" SPDX-License-Identifier: MIT
" Vim file type settings for the MIDI text notation: # comments, and :make
" running midiasm on the file (see compiler/midiasm.vim).
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:# commentstring=#\ %s
compiler midiasm
let b:undo_ftplugin = "setlocal comments< commentstring< makeprg< errorformat<"

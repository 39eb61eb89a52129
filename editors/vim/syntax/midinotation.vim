" SPDX-License-Identifier: MIT
" Vim syntax file for the MIDI text notation that mididis prints and midiasm
" reads (see midi-notation(5)). Records, keywords, field names, numbers,
" note names, strings, hex data, comments and measure times each have a
" group of their own, linked to a standard group.
if exists("b:current_syntax")
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

" Keywords, field names, note letters and hex digits are read in any case.
syn case ignore

syn match midinotationNumber "[-+]\=\<\d\+\>"
syn match midinotationNumber "\<0x\x\+\>"
syn match midinotationNumber "\$[1-8a-h]\+\>"

" A time glued to its record word, as in 10On: the time alone.
syn match midinotationNumber "^\s*[-+]\=\d\+\ze\a"

" The time prefix: measure, beat and tick, as in 2:1:0 or 2/1/0.
syn match midinotationTime "^\s*[-+]\=\d\+\s*[:/]\s*[-+]\=\d\+\s*[:/]\s*[-+]\=\d\+"

syn keyword midinotationRecord MFile MTrk TrkEnd
syn keyword midinotationRecord On Off PoPr PolyPr Par Param Pb PrCh ProgCh ChPr ChanPr
syn keyword midinotationRecord Meta SeqNr Tempo SMPTE TimeSig KeySig
syn keyword midinotationKeyword Text Copyright TrkName SeqName InstrName Lyric Marker Cue Unrec
syn keyword midinotationKeyword major minor
" The record word of a compact line (10On, 1:0:0Off): no word start of its own.
syn match midinotationRecord "\%(^\s*\%([-+]\=\d\+\s*[:/]\s*[-+]\=\d\+\s*[:/]\s*\)\=[-+]\=\d\+\)\@<=\%(On\|Off\|PoPr\|PolyPr\|Par\|Param\|Pb\|PrCh\|ProgCh\|ChPr\|ChanPr\|Meta\|SeqNr\|Tempo\|SMPTE\|TimeSig\|KeySig\|TrkEnd\)\>"

syn match midinotationField "\<\%(ch\|n\|note\|v\|val\|vol\|c\|con\|p\|prog\)="
" A note name is the value of a note field only.
syn match midinotationNote "\%(\<\%(n\|note\)=\s*\)\@<=[a-g][#+b-]\=\d\+\>"

syn match midinotationEscape contained "\\\%(x\x\x\|.\|$\)"
syn region midinotationString start=+"+ skip=+\\\\\|\\"\|\\$+ end=+"+ end=+$+ contains=midinotationEscape

" Data fields: hex bytes (or a string) after SysEx, Arb, SeqSpec and a meta
" type given by number, up to the end of the line; a backslash at the end
" continues the field on the next line.
syn match midinotationHex contained "\<\x\+\>"
syn match midinotationContinued contained "\\\s*$"
syn region midinotationData matchgroup=midinotationRecord start="\%(\<\|\%(^\s*\%([-+]\=\d\+\s*[:/]\s*[-+]\=\d\+\s*[:/]\s*\)\=[-+]\=\d\+\)\@<=\)\%(SysEx\|Arb\|SeqSpec\)\>"
      \ skip="\\\s*$" end="$" contains=midinotationHex,midinotationString,midinotationContinued,midinotationComment
syn region midinotationData matchgroup=midinotationNumber
      \ start="\%(\%(\<\|\d\)Meta\s\+\)\@<=\%(0x\x\+\|\d\+\|\$[1-8a-h]\+\)\>"
      \ skip="\\\s*$" end="$" contains=midinotationHex,midinotationString,midinotationContinued,midinotationComment

" Last, so that a # inside a note name (c#5) is not taken for one. It stops
" short of the line end: a "$" in it would carry a data region that holds
" it on into the next line.
syn match midinotationComment "#.*"

syn sync minlines=20

hi def link midinotationComment   Comment
hi def link midinotationRecord    Statement
hi def link midinotationKeyword   Type
hi def link midinotationField     Identifier
hi def link midinotationNumber    Number
hi def link midinotationNote      Character
hi def link midinotationString    String
hi def link midinotationEscape    SpecialChar
hi def link midinotationHex       Special
hi def link midinotationContinued SpecialChar
hi def link midinotationTime      PreProc

let b:current_syntax = "midinotation"

let &cpo = s:cpo_save
unlet s:cpo_save

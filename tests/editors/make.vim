" SPDX-License-Identifier: MIT
" :make on a notation file with faults, in Vim with the project's runtime
" files: the file type sets the midiasm compiler, the quickfix list gets one
" entry per report at its line, and the cursor goes to each in turn.
" Failures go to g:result, one a line; the exit status is 0 only when there
" are none.
let s:fail = []
execute 'edit' fnameescape(g:bad)
if &makeprg !~# '^midiasm '
  call add(s:fail, 'makeprg of a notation file: "' . &makeprg . '"')
endif
silent make
let s:valid = filter(getqflist(), 'v:val.valid')
let s:lines = map(copy(s:valid), 'v:val.lnum')
if s:lines != g:want
  call add(s:fail, 'quickfix lines ' . string(s:lines) . ', not ' . string(g:want))
endif
for s:e in s:valid
  if fnamemodify(bufname(s:e.bufnr), ':p') !=# fnamemodify(g:bad, ':p')
    call add(s:fail, 'quickfix entry in "' . bufname(s:e.bufnr) . '"')
  endif
endfor
" :make went to the first report; :cnext goes on to the next.
for s:i in range(len(g:want))
  if s:i > 0
    silent cnext
  endif
  if line('.') != g:want[s:i] || bufname('%') !=# bufname(s:valid[0].bufnr)
    call add(s:fail, printf('report %d: cursor at %s:%d, not line %d', s:i + 1, bufname('%'), line('.'), g:want[s:i]))
  endif
endfor
" An explicit :compiler does the same in a buffer of any type.
enew
compiler midiasm
if &l:makeprg !~# '^midiasm ' || &l:errorformat !~# '%f:%l:'
  call add(s:fail, ':compiler midiasm set makeprg "' . &l:makeprg . '", errorformat "' . &l:errorformat . '"')
endif
call writefile(s:fail, g:result)
if empty(s:fail)
  qall!
endif
cquit!

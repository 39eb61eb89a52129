" SPDX-License-Identifier: MIT
" MIDI text notation: a file whose first line that is neither blank nor a
" comment begins with MFile, whatever its name or when read from standard
" input (mididis song.mid | vim -). Other detections are kept,
" except the plain-text guess for *.txt.
function! s:MidinotationDetect() abort
  if &filetype !=# '' && &filetype !=# 'text' && &filetype !=# 'conf'
    return
  endif
  for l in getline(1, 20)
    if l =~# '^\s*\%(#.*\)\=$'
      continue
    endif
    if l =~? '^\s*mfile\>'
      set filetype=midinotation
    endif
    return
  endfor
endfunction
au BufNewFile,BufRead,StdinReadPost * call s:MidinotationDetect()

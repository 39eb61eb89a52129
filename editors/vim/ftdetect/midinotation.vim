" SPDX-License-Identifier: MIT
" MIDI text notation: a file whose first line that is neither blank nor a
" comment begins with MFile, whatever its name. Other detections are kept,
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
au BufNewFile,BufRead * call s:MidinotationDetect()

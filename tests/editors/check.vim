" SPDX-License-Identifier: MIT
" Loads the sample in Vim with the project's runtime files and checks the
" file type, that loading said nothing, and the syntax group of each probe:
" [line, text on it, group]. The groups of the nine kinds of token must link
" to nine different standard groups (a colour scheme may still give some of
" them one colour: Vim's default gives Number, Character and String that of
" Constant). Failures go to g:result, one a line;
" the exit status is 0 only when there are none.
let s:fail = []
let v:errmsg = ''
execute 'edit' fnameescape(g:sample)
if &filetype !=# 'midinotation'
  call add(s:fail, 'file type of the sample: "' . &filetype . '"')
endif
if !exists('b:current_syntax') || b:current_syntax !=# 'midinotation'
  call add(s:fail, 'syntax not loaded')
endif

let s:probes = [
      \ [1, '# Every kind', 'Comment'],
      \ [2, 'MFile', 'Record'], [2, '96', 'Number'],
      \ [4, 'Meta', 'Record'], [4, 'SeqName', 'Keyword'], [4, '"Sample', 'String'],
      \ [4, '\"', 'Escape'], [4, '\x09', 'Escape'], [5, 'continued"', 'String'],
      \ [6, 'TimeSig', 'Record'], [6, '24', 'Number'],
      \ [7, '-3', 'Number'], [7, 'minor', 'Keyword'],
      \ [8, '0x07a120', 'Number'],
      \ [9, 'SysEx', 'Record'], [9, 'f0', 'Hex'], [9, '7f', 'Hex'], [9, '\', 'Continued'],
      \ [10, '09', 'Hex'], [10, 'f7', 'Hex'],
      \ [11, '0x21', 'Number'], [11, '00', 'Hex'],
      \ [12, 'SeqSpec', 'Record'], [12, '41', 'Hex'],
      \ [15, '# Measure', 'Comment'],
      \ [16, '1:0:0', 'Time'], [16, 'On', 'Record'], [16, 'ch=', 'Field'], [16, 'c#5', 'Note'],
      \ [16, 'v=', 'Field'], [16, '64', 'Number'],
      \ [17, '1/1/0', 'Time'], [17, 'note=', 'Field'], [17, 'Bb4', 'Note'], [17, 'vol=', 'Field'],
      \ [17, '$a1', 'Number'],
      \ [18, 'c=', 'Field'], [18, '10', 'Number'], [19, 'TrkEnd', 'Record'],
      \ [23, '# behind', 'Comment'], [24, '10', 'Number'], [24, 'On', 'Record'],
      \ [24, 'ch=', 'Field'], [24, '64', 'Number'], [25, '1:0:0', 'Time'], [25, 'Off', 'Record'],
      \ [26, '20', 'Number'], [26, 'SysEx', 'Record'], [26, '01', 'Hex'],
      \ [27, '30', 'Number'], [27, 'Meta', 'Record'], [27, '0x21', 'Number'], [27, '00', 'Hex'],
      \ [28, 'TrkEnd', 'Record'],
      \ ]
let s:linked = {}
for [s:lnum, s:text, s:group] in s:probes
  let s:col = stridx(getline(s:lnum), s:text)
  if s:col < 0
    call add(s:fail, 'line ' . s:lnum . ' has no ' . s:text)
    continue
  endif
  for s:i in range(len(s:text))
    let s:id = synID(s:lnum, s:col + 1 + s:i, 1)
    let s:name = synIDattr(s:id, 'name')
    if s:name !=# 'midinotation' . s:group
      call add(s:fail, printf('line %d, %s: "%s" at column %d, not midinotation%s',
            \ s:lnum, s:text, s:name, s:col + 1 + s:i, s:group))
      break
    endif
    if s:group !=# 'Escape' && s:group !=# 'Continued'
      let s:linked[s:group] = hlget(s:name)[0].linksto
    endif
  endfor
endfor
let s:targets = values(s:linked)
if len(s:linked) != 9 || len(uniq(sort(copy(s:targets)))) != 9
  call add(s:fail, 'the nine kinds do not link to nine groups: ' . string(s:linked))
endif

" A text file that is not the notation keeps its file type.
execute 'edit' fnameescape(g:plain)
if &filetype !=# 'text'
  call add(s:fail, 'file type of a plain text file: "' . &filetype . '"')
endif
if v:errmsg !=# ''
  call add(s:fail, 'Vim reported: ' . v:errmsg)
endif

call writefile(s:fail, g:result)
if empty(s:fail)
  qall!
endif
cquit!

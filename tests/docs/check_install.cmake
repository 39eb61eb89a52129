# SPDX-License-Identifier: MIT
# Installs the build tree into an empty prefix and checks that the programs,
# manual pages and examples land where a Unix user looks for them. Run as:
#   cmake -DBUILD=dir -DPREFIX=dir -DBINDIR=bin -DFILES=list
#         [-DMEXDIR=dir -DOCTAVE=octave-cli [-DMODULES=a,b -DFUNCTIONS=c,d -DHELPCHECK=dir]]
#         [-DDATADIR=share -DEXAMPLE=file] -P check_install.cmake
# FILES, BINDIR and MEXDIR are paths relative to the prefix; HELPCHECK is the
# folder of check_help.m, run on the installed MODULES.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD}: status ${rc}\n${out}${err}")
endif()
foreach(f IN LISTS FILES)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}\n${out}")
  endif()
endforeach()
# The installed programs run from their new place.
foreach(p mididis midiasm)
  if(EXISTS ${PREFIX}/${BINDIR}/${p})
    execute_process(COMMAND ${PREFIX}/${BINDIR}/${p} -? RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "no such flag")
      message(FATAL_ERROR "installed ${p} does not run: status ${rc}\n${err}")
    endif()
  endif()
endforeach()
# man finds the pages by name under the prefix.
find_program(MAN_PROGRAM man)
if(MAN_PROGRAM AND MANDIR)
  foreach(page "1;mididis" "1;midiasm" "5;midi-notation")
    list(GET page 0 section)
    list(GET page 1 name)
    execute_process(COMMAND ${MAN_PROGRAM} -M ${PREFIX}/${MANDIR} -w ${section} ${name}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE where ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT where MATCHES "man${section}/${name}\\.${section}")
      message(FATAL_ERROR "man -M ${PREFIX}/${MANDIR} does not find ${name}(${section}): ${where}${err}")
    endif()
  endforeach()
endif()
# The module folder is all Octave needs on its path.
if(MEXDIR AND OCTAVE)
  execute_process(COMMAND ${OCTAVE} --no-gui --norc --silent --eval
                  "addpath('${PREFIX}/${MEXDIR}'); [x, t] = unitsum_kernel([1 3]); assert(x, [0.25 0.75]); assert(t, 4); disp('ok')"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "ok")
    message(FATAL_ERROR "installed modules do not load in Octave: status ${rc}\n${out}${err}")
  endif()
endif()
# Each module's help, self-tests and demo, read from the installed folder.
if(MEXDIR AND OCTAVE AND HELPCHECK)
  string(REPLACE "," "','" names "${MODULES}")
  string(REPLACE "," "','" functions "${FUNCTIONS}")
  execute_process(COMMAND ${OCTAVE} --no-gui --norc --quiet --no-history --eval
                  "addpath('${PREFIX}/${MEXDIR}'); addpath('${HELPCHECK}'); check_help({'${names}'}, {'${functions}'})"
                  WORKING_DIRECTORY ${PREFIX}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "help of the installed modules: status ${rc}\n${err}")
  endif()
endif()
# Vim and Emacs take the notation's editor files from their places under the
# prefix and recognise an example by its first line.
function(editor_loads what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed ${what} do not load: status ${rc}\n${out}${err}")
  endif()
endfunction()
find_program(VIM_PROGRAM vim)
if(VIM_PROGRAM AND DATADIR AND EXAMPLE)
  editor_loads("Vim files" ${VIM_PROGRAM} -u NONE -N -es -i NONE
               --cmd "set rtp^=${PREFIX}/${DATADIR}/vim/vimfiles"
               -c "filetype on" -c "syntax on" -c "edit ${EXAMPLE}"
               -c "if &ft !=# 'midinotation' || b:current_syntax !=# 'midinotation' | cquit | endif"
               -c "qall!")
endif()
find_program(EMACS_PROGRAM emacs)
if(EMACS_PROGRAM AND DATADIR AND EXAMPLE)
  editor_loads("Emacs files" ${EMACS_PROGRAM} --batch -Q -L ${PREFIX}/${DATADIR}/emacs/site-lisp
               --eval "(progn (require 'midi-notation-mode) (find-file \"${EXAMPLE}\") (kill-emacs (if (eq major-mode 'midi-notation-mode) 0 1)))")
endif()
# Passed: the installed tree goes; a failure leaves it to look at, and the
# next run starts afresh.
file(REMOVE_RECURSE ${PREFIX})

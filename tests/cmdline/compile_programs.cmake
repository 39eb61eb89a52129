# SPDX-License-Identifier: MIT
# Compiles both programs with another compiler, with warnings as errors, and
# links each: the programs' sources stay portable (MinGW-w64 builds them for
# Windows). Run as
#   cmake -DCXX=compiler -DSUFFIX=.exe -DROOT=source-root -DWORK=dir
#         "-DSHARED=files" "-DMIDIDIS=files" "-DMIDIASM=files" [-DEXTRA=flags]
#         -P compile_programs.cmake
# with the source files of the libraries both link (SHARED) and of each
# program, relative to ROOT. WORK is made afresh and removed at the end.
separate_arguments(flags UNIX_COMMAND "-std=c++17 -O1 -Wall -Wextra -Werror ${EXTRA}")
set(includes -I${ROOT}/lib -I${ROOT}/notation -I${ROOT}/mididis -I${ROOT}/midiasm)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${WORK})
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

# Objects of a list of sources, into the variable `objs`.
function(compile list prefix)
  set(objs "")
  foreach(src IN LISTS list)
    get_filename_component(stem ${src} NAME_WE)
    set(o ${WORK}/${prefix}_${stem}.o)
    run("${src}" ${CXX} ${flags} ${includes} -DMIDIKIT_VERSION="build" -c ${ROOT}/${src} -o ${o})
    list(APPEND objs ${o})
  endforeach()
  set(objs ${objs} PARENT_SCOPE)
endfunction()

compile("${SHARED}" lib)
set(shared ${objs})
foreach(program mididis midiasm)
  string(TOUPPER ${program} var)
  compile("${${var}}" ${program})
  run("linking ${program}" ${CXX} -static -o ${WORK}/${program}${SUFFIX} ${objs} ${shared})
  message(STATUS "${program}${SUFFIX}")
endforeach()
file(REMOVE_RECURSE ${WORK})

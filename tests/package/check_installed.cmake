# SPDX-License-Identifier: MIT
# Installs the build into an empty prefix and checks the extension modules
# there with check_help.m: help, lookfor, test and demo for each module, and
# the demo script among the installed examples. Run as:
#   cmake -DBUILD=dir -DPREFIX=dir -DMEXDIR=lib/midikit/mex -DDOCDIR=share/doc/midikit
#         -DOCTAVE=octave-cli -DMODULES=a,b,c -DSUPPORT=dir -P check_installed.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD}: status ${rc}\n${out}${err}")
endif()
if(NOT EXISTS ${PREFIX}/${DOCDIR}/examples/chroma_demo.m)
  message(FATAL_ERROR "not installed: ${DOCDIR}/examples/chroma_demo.m")
endif()
string(REPLACE "," "','" names "${MODULES}")
execute_process(COMMAND ${OCTAVE} --no-gui --norc --quiet --no-history --eval
                "addpath('${PREFIX}/${MEXDIR}'); addpath('${SUPPORT}'); check_help({'${names}'})"
                WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed modules: status ${rc}\n${err}")
endif()

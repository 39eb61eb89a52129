# SPDX-License-Identifier: MIT
# Installs the Octave package archive with pkg install into an empty package
# prefix (its own package lists, HOME pointing there too, so nothing of the
# user's is read or changed), then, in a fresh Octave, loads it and checks
# every module with check_help.m, runs chroma_demo, and compares the
# installed COPYING with the licence. Run as:
#   cmake -DARCHIVE=file -DNAME=midikit -DWORK=dir -DOCTAVE=octave-cli
#         -DMODULES=a,b,c -DFUNCTIONS=d,e -DSUPPORT=dir -DLICENSE=file -P check_pkg.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(octave ${CMAKE_COMMAND} -E env HOME=${WORK} ${OCTAVE} --no-gui --norc --quiet --no-history --eval)
set(setup "pkg prefix '${WORK}/share' '${WORK}/lib'; pkg local_list '${WORK}/octave_packages'; pkg global_list '${WORK}/global_packages';")

execute_process(COMMAND ${octave} "${setup} pkg install -local '${ARCHIVE}'"
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg install ${ARCHIVE}: status ${rc}\n${out}${err}")
endif()

string(REPLACE "," "','" names "${MODULES}")
string(REPLACE "," "','" functions "${FUNCTIONS}")
execute_process(COMMAND ${octave} "${setup} pkg load ${NAME}; addpath('${SUPPORT}'); check_help({'${names}'}, {'${functions}'})"
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "modules of the installed package: status ${rc}\n${err}")
endif()

execute_process(COMMAND ${octave} "${setup} pkg load ${NAME}; chroma_demo"
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/chroma_demo.png)
  message(FATAL_ERROR "chroma_demo of the package: status ${rc}\n${out}${err}")
endif()

file(GLOB copying ${WORK}/share/${NAME}-*/packinfo/COPYING)
if(NOT copying)
  message(FATAL_ERROR "the installed package has no COPYING")
endif()
file(READ ${copying} installed)
file(READ ${LICENSE} licence)
if(NOT installed STREQUAL licence)
  message(FATAL_ERROR "${copying} differs from ${LICENSE}")
endif()
# Passed: the work folder goes; a failure leaves it to look at, and the
# next run starts afresh.
file(REMOVE_RECURSE ${WORK})

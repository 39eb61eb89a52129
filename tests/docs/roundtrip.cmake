# SPDX-License-Identifier: MIT
# Assembles an example notation file with midiasm and prints the MIDI file
# back with mididis; the text must come back byte for byte and midiasm must
# report nothing. Run as:
#   cmake -DASM=midiasm -DDIS=mididis -DINPUT=file.txt "-DDISOPTS=-t;-n"
#         "-DASMOPTS=-r" -DWORK=dir [-DMIDICSV=midicsv] -P roundtrip.cmake
# WORK is this test's own: made anew, removed once the test passes (a failure
# leaves it to look at).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${INPUT} NAME_WE)
set(mid ${WORK}/${name}.mid)
set(txt ${WORK}/${name}.txt)

execute_process(COMMAND ${ASM} ${ASMOPTS} ${INPUT} ${mid}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "midiasm ${ASMOPTS} ${INPUT}: status ${rc}\n${err}")
endif()

execute_process(COMMAND ${DIS} ${DISOPTS} ${mid} ${txt}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "mididis ${DISOPTS} ${mid}: status ${rc}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${INPUT} ${txt} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${INPUT} ${txt} OUTPUT_VARIABLE d)
  endif()
  message(FATAL_ERROR "mididis ${DISOPTS} does not give back ${INPUT}:\n${d}")
endif()

# A second, independent reader must take the file as well.
if(MIDICSV)
  execute_process(COMMAND ${MIDICSV} ${mid} RESULT_VARIABLE rc OUTPUT_VARIABLE csv ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT csv MATCHES "End_of_file")
    message(FATAL_ERROR "midicsv ${mid}: status ${rc}\n${err}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})

# Tests of pitchtrack_kernel and chroma_kernel, included by tests/mex/CMakeLists.txt.
# Both marking rules and both interface revisions are tested whatever the build
# is configured for: the host tests compile each one into its own program, and
# for the Octave tests the one the build does not ship is compiled into a side
# folder of the test tree (never installed).

foreach(rule MAIN VARIANT)
  string(TOLOWER ${rule} r)
  mex_host_test(pitchtrack_kernel_host_${r} MODULE pitchtrack_kernel
                SOURCES pitchtrack_kernel_test.cpp DEFINES PITCHTRACK_RULE_${rule})
endforeach()
foreach(rev CURRENT EARLIER)
  string(TOLOWER ${rev} r)
  mex_host_test(chroma_kernel_host_${r} MODULE chroma_kernel
                SOURCES chroma_kernel_test.cpp DEFINES CHROMA_REVISION_${rev})
endforeach()

if(NOT MEX_OCTAVE)
  return()
endif()

set(_pc_side ${CMAKE_CURRENT_BINARY_DIR}/side)
set(_pc_octave ${OCTAVE_CLI_EXECUTABLE} --no-gui --norc --quiet --no-history)

# Folder holding module NAME built with DEFINE: the build's own folder when
# that is what the build is configured for, else a side folder made here.
function(_pc_module_dir out name define configured)
  if(define STREQUAL configured)
    set(${out} ${MEX_OUTPUT_DIR} PARENT_SCOPE)
    return()
  endif()
  string(TOLOWER ${define} sub)
  set(dir ${_pc_side}/${sub})
  set(${out} ${dir} PARENT_SCOPE)
  if(TARGET side_${sub})
    return()
  endif()
  add_custom_command(
    OUTPUT ${dir}/${name}.mex
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=-O3 -g -std=c++17 -Wall -Wextra"
            ${MKOCTFILE_EXECUTABLE} --mex -D${define} -I${MEX_SOURCE_DIR} -o ${dir}/${name}.mex
            ${MEX_SOURCE_DIR}/${name}.cpp
    DEPENDS ${MEX_SOURCE_DIR}/${name}.cpp ${MEX_SOURCE_DIR}/mexapi.h
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Building ${name} with ${define} for the tests"
    VERBATIM)
  add_custom_target(side_${sub} ALL DEPENDS ${dir}/${name}.mex)
endfunction()

string(TOUPPER "PITCHTRACK_RULE_${PITCHTRACK_RULE}" _pc_rule)
string(TOUPPER "CHROMA_REVISION_${CHROMA_REVISION}" _pc_rev)
set(_pc_here ${CMAKE_CURRENT_SOURCE_DIR})
foreach(rule main variant)
  string(TOUPPER "PITCHTRACK_RULE_${rule}" def)
  _pc_module_dir(dir pitchtrack_kernel ${def} ${_pc_rule})
  add_test(NAME mex_octave.pitchtrack_${rule}
           COMMAND ${_pc_octave} --eval "addpath('${MEX_OUTPUT_DIR}'); addpath('${dir}'); addpath('${_pc_here}'); addpath('${_pc_here}/octave_support'); run_octave_test('${_pc_here}/pitchtrack_test.m')")
  set_tests_properties(mex_octave.pitchtrack_${rule} PROPERTIES ENVIRONMENT PITCHTRACK_RULE=${rule})
endforeach()
foreach(rev current earlier)
  string(TOUPPER "CHROMA_REVISION_${rev}" def)
  _pc_module_dir(dir chroma_kernel ${def} ${_pc_rev})
  add_test(NAME mex_octave.chroma_${rev}
           COMMAND ${_pc_octave} --eval "addpath('${MEX_OUTPUT_DIR}'); addpath('${dir}'); addpath('${_pc_here}'); addpath('${_pc_here}/octave_support'); run_octave_test('${_pc_here}/chroma_test.m')")
  set_tests_properties(mex_octave.chroma_${rev} PROPERTIES ENVIRONMENT CHROMA_REVISION=${rev})
endforeach()

# Random calls of both modules, for each rule together with each revision.
foreach(rule main variant)
  foreach(rev current earlier)
    string(TOUPPER "PITCHTRACK_RULE_${rule}" def)
    _pc_module_dir(pdir pitchtrack_kernel ${def} ${_pc_rule})
    string(TOUPPER "CHROMA_REVISION_${rev}" def)
    _pc_module_dir(cdir chroma_kernel ${def} ${_pc_rev})
    add_test(NAME mex_octave.random_calls_${rule}_${rev}
             COMMAND ${_pc_octave} --eval "addpath('${MEX_OUTPUT_DIR}'); addpath('${pdir}'); addpath('${cdir}'); addpath('${_pc_here}/octave_support'); run_octave_test('${_pc_here}/pitchtrack_chroma_random_calls_test.m')")
    set_tests_properties(mex_octave.random_calls_${rule}_${rev} PROPERTIES
                         ENVIRONMENT "PITCHTRACK_RULE=${rule};CHROMA_REVISION=${rev}" TIMEOUT 300)
  endforeach()
endforeach()

# The demo draws its picture headless: it must run and write a PNG.
add_test(NAME mex_octave.chroma_demo
         COMMAND ${_pc_octave} --path ${MEX_OUTPUT_DIR} ${PROJECT_SOURCE_DIR}/examples/chroma_demo.m
                 ${CMAKE_CURRENT_BINARY_DIR}/chroma_demo.png)
set_tests_properties(mex_octave.chroma_demo PROPERTIES TIMEOUT 120)

# Real music: timidity renders a chord sequence and a melody written by the
# test; run with the configured modules and with the other rule and revision.
# timidity gets the freepats configuration by name: its default configuration
# may source a sound font that is not installed.
find_program(TIMIDITY_EXECUTABLE timidity)
find_file(FREEPATS_CONFIG freepats.cfg PATHS /etc/timidity /usr/share/midi/freepats NO_DEFAULT_PATH)
if(NOT TIMIDITY_EXECUTABLE OR NOT FREEPATS_CONFIG)
  message(STATUS "timidity or freepats not found: the rendered-music test of pitchtrack_kernel and chroma_kernel is not run")
  return()
endif()
foreach(pair "${PITCHTRACK_RULE};${CHROMA_REVISION}" "OTHER")
  if(pair STREQUAL "OTHER")
    set(rule main)
    if(PITCHTRACK_RULE STREQUAL "main")
      set(rule variant)
    endif()
    set(rev current)
    if(CHROMA_REVISION STREQUAL "current")
      set(rev earlier)
    endif()
  else()
    list(GET pair 0 rule)
    list(GET pair 1 rev)
  endif()
  string(TOUPPER "PITCHTRACK_RULE_${rule}" def)
  _pc_module_dir(pdir pitchtrack_kernel ${def} ${_pc_rule})
  string(TOUPPER "CHROMA_REVISION_${rev}" def)
  _pc_module_dir(cdir chroma_kernel ${def} ${_pc_rev})
  add_test(NAME mex_octave.music_${rule}_${rev}
           COMMAND ${_pc_octave} --eval "addpath('${MEX_OUTPUT_DIR}'); addpath('${pdir}'); addpath('${cdir}'); addpath('${_pc_here}/octave_support'); run_octave_test('${_pc_here}/pitchtrack_chroma_music_test.m')")
  set_tests_properties(mex_octave.music_${rule}_${rev} PROPERTIES
                       ENVIRONMENT "PITCHTRACK_RULE=${rule};CHROMA_REVISION=${rev};TIMIDITY=${TIMIDITY_EXECUTABLE};TIMIDITY_CONFIG=${FREEPATS_CONFIG};README=${PROJECT_SOURCE_DIR}/README.md"
                       TIMEOUT 300)
endforeach()

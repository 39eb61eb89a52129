# SPDX-License-Identifier: MIT
# Lays out the Octave package of the extension modules in WORK/NAME-VERSION
# and packs it into OUT. Run by the octave_package target as:
#   cmake -DNAME=.. -DVERSION=.. -DDATE=.. -DMODULES=list -DSOURCES=list
#         -DSOURCE_DIR=mex -DHELP_DIR=mex/help -DTEMPLATE_DIR=mex/package
#         -DLICENSE=LICENSE -DDEMO=list (the demo scripts) -DWORK=dir -DOUT=file
#         -DLIB_FILES=list -DFUNCTION_FILES=list -DFUNCTION_PRIVATE=list
#         -DCXXFLAGS=flags
#         -P make_package.cmake
# MODULES are the module names, SOURCES the source file of each (without
# .cpp), in the same order. A module's compile-time choice comes from
# SOURCE_DIR/modules.txt: the Makefile picks the value for the platform it
# runs on.
set(root ${WORK}/${NAME}-${VERSION})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${root}/inst ${root}/src)

configure_file(${TEMPLATE_DIR}/DESCRIPTION.in ${root}/DESCRIPTION @ONLY)
file(COPY_FILE ${LICENSE} ${root}/COPYING)

# INDEX: every module, then the demo script.
set(index "${NAME} >> Audio and music analysis kernels\nExtension modules\n")
foreach(m IN LISTS MODULES)
  string(APPEND index " ${m}\n")
endforeach()
string(APPEND index "Functions\n")
foreach(f IN LISTS FUNCTION_FILES)
  get_filename_component(n ${f} NAME_WE)
  string(APPEND index " ${n}\n")
endforeach()
string(APPEND index "Demos\n")
foreach(d IN LISTS DEMO)
  get_filename_component(n ${d} NAME_WE)
  string(APPEND index " ${n}\n")
endforeach()
file(WRITE ${root}/INDEX "${index}")

foreach(m IN LISTS MODULES)
  file(COPY ${HELP_DIR}/${m}.m DESTINATION ${root}/inst)
endforeach()
file(COPY ${DEMO} ${FUNCTION_FILES} DESTINATION ${root}/inst)
file(COPY ${FUNCTION_PRIVATE} DESTINATION ${root}/inst/private)

# lib: the MIDI reader that midi_notes compiles into itself (its source
# includes ../lib/midifile.cpp, as in the source tree).
file(MAKE_DIRECTORY ${root}/lib)
file(COPY ${LIB_FILES} DESTINATION ${root}/lib)

# src: the sources, the headers they include, and one make rule per module.
file(GLOB headers ${SOURCE_DIR}/*.h)
file(COPY ${headers} DESTINATION ${root}/src)
include(${SOURCE_DIR}/modules.cmake)
mex_read_modules(${SOURCE_DIR}/modules.txt none)
set(names "")
set(rules "")
foreach(m s IN ZIP_LISTS MODULES SOURCES)
  file(COPY ${SOURCE_DIR}/${s}.cpp DESTINATION ${root}/src)
  string(APPEND names " ${m}")
  # The define of the module's setting: the value of the first listed
  # platform that is $(PLATFORM), else the usual one.
  set(define "")
  set(setting "${MEX_MODULE_SETTING_${m}}")
  if(setting)
    string(TOUPPER "-D${setting}_${MEX_SETTING_VALUE_${setting}}" define)
    list(REVERSE MEX_SETTING_PLATFORMS_${setting})
    foreach(pv IN LISTS MEX_SETTING_PLATFORMS_${setting})
      string(REPLACE "=" ";" pv "${pv}")
      list(GET pv 0 platform)
      list(GET pv 1 value)
      string(TOUPPER "-D${setting}_${value}" d)
      set(define "$(if $(filter ${platform},$(PLATFORM)),${d},${define})")
    endforeach()
    set(define " ${define}")
  endif()
  string(APPEND rules "${m}.oct: ${s}.cpp $(HEADERS)\n\t$(MKOCTFILE) -DHOST_OCTAVE${define} -o $@ ${s}.cpp\n\n")
endforeach()
set(MODULE_NAMES "${names}")
set(MODULE_RULES "${rules}")
set(MODULE_CXXFLAGS "${CXXFLAGS}")
configure_file(${TEMPLATE_DIR}/Makefile.in ${root}/src/Makefile @ONLY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} ${NAME}-${VERSION}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${OUT}")
endif()

# SPDX-License-Identifier: MIT
# What ships beside the extension modules for Octave and MATLAB users,
# included at the end of mex/CMakeLists.txt once every module is added:
#  - help/NAME.m, the help text and self-tests of module NAME, installed
#    beside the module: help, lookfor, test and demo read it, calls still run
#    the compiled module. Every module must have one.
#  - examples/chroma_demo.m and midi_chroma_example.m, installed with the
#    example notation files.
#  - target octave_package: ${MEX_PACKAGE_FILE}, an archive for Octave's
#    `pkg install` (DESCRIPTION, COPYING, INDEX, inst/ with the help files and
#    the demo, src/ with the module sources and a Makefile that compiles them
#    into the Octave-native build with `mkoctfile -DHOST_OCTAVE`, with the
#    flags of modules.txt). The module list comes from MEX_MODULES.

set(MEX_HELP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/help CACHE INTERNAL "Help files of the extension modules")
set(MEX_PACKAGE_NAME midikit)
set(MEX_PACKAGE_FILE ${CMAKE_BINARY_DIR}/mex/${MEX_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz
    CACHE INTERNAL "Octave package archive of the extension modules")
set(MEX_PACKAGE_DATE 2026-12-22)

set(MEX_DEMO_FILES ${PROJECT_SOURCE_DIR}/examples/chroma_demo.m ${PROJECT_SOURCE_DIR}/examples/midi_chroma_example.m
                   ${PROJECT_SOURCE_DIR}/examples/align_example.m)
install(FILES ${MEX_DEMO_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# functions/NAME.m: functions written in Octave's language over the modules,
# each with its help, self-tests and demo; installed and packed beside them.
file(GLOB MEX_FUNCTION_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/functions/*.m)
set(MEX_FUNCTIONS "")
foreach(f IN LISTS MEX_FUNCTION_FILES)
  get_filename_component(n ${f} NAME_WE)
  list(APPEND MEX_FUNCTIONS ${n})
endforeach()
set(MEX_FUNCTIONS "${MEX_FUNCTIONS}" CACHE INTERNAL "Functions in Octave's language beside the modules")
set(MEX_FUNCTION_DIR ${CMAKE_CURRENT_SOURCE_DIR}/functions CACHE INTERNAL "Their folder")
# functions/private: helpers only those functions call.
file(GLOB MEX_FUNCTION_PRIVATE CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/functions/private/*.m)

get_property(_mex_modules GLOBAL PROPERTY MEX_MODULES)
set(_mex_help "")
set(_mex_sources "")
foreach(m IN LISTS _mex_modules)
  if(NOT EXISTS ${MEX_HELP_DIR}/${m}.m)
    message(FATAL_ERROR "extension module ${m} has no help file mex/help/${m}.m")
  endif()
  list(APPEND _mex_help ${MEX_HELP_DIR}/${m}.m)
  get_property(src GLOBAL PROPERTY MEX_MODULE_SOURCE_${m})
  list(APPEND _mex_sources ${src})
endforeach()

if(MEX_OCTAVE)
  install(FILES ${_mex_help} ${MEX_FUNCTION_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/midikit/mex)
  install(FILES ${MEX_FUNCTION_PRIVATE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/midikit/mex/private)

  file(GLOB _mex_headers CONFIGURE_DEPENDS ${MEX_SOURCE_DIR}/*.h)
  list(TRANSFORM _mex_sources PREPEND ${MEX_SOURCE_DIR}/ OUTPUT_VARIABLE _mex_source_files)
  list(TRANSFORM _mex_source_files APPEND .cpp)
  file(GLOB _mex_package_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/package/*)
  add_custom_command(
    OUTPUT ${MEX_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND}
            -DNAME=${MEX_PACKAGE_NAME} -DVERSION=${PROJECT_VERSION} -DDATE=${MEX_PACKAGE_DATE}
            "-DMODULES=${_mex_modules}" "-DSOURCES=${_mex_sources}"
            -DSOURCE_DIR=${MEX_SOURCE_DIR} -DHELP_DIR=${MEX_HELP_DIR}
            -DTEMPLATE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/package
            -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            "-DDEMO=${MEX_DEMO_FILES}"
            -DWORK=${CMAKE_BINARY_DIR}/mex/package -DOUT=${MEX_PACKAGE_FILE}
            "-DCXXFLAGS=${MEX_CXXFLAGS}" "-DLIB_FILES=${MEX_LIB_FILES}"
            "-DFUNCTION_FILES=${MEX_FUNCTION_FILES}" "-DFUNCTION_PRIVATE=${MEX_FUNCTION_PRIVATE}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/make_package.cmake
    DEPENDS ${_mex_help} ${_mex_source_files} ${_mex_headers} ${_mex_package_files}
            ${MEX_SOURCE_DIR}/modules.txt ${MEX_SOURCE_DIR}/modules.cmake
            ${PROJECT_SOURCE_DIR}/LICENSE ${MEX_DEMO_FILES}
            ${CMAKE_CURRENT_SOURCE_DIR}/make_package.cmake ${MEX_LIB_FILES} ${MEX_FUNCTION_FILES} ${MEX_FUNCTION_PRIVATE}
    COMMENT "Making the Octave package ${MEX_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz"
    VERBATIM)
  add_custom_target(octave_package ALL DEPENDS ${MEX_PACKAGE_FILE})
endif()

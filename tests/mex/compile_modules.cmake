# SPDX-License-Identifier: MIT
# Compiles every extension module of modules.txt with another compiler, with
# warnings as errors, against the test host's mex.h, and links each with the
# test host into a shared library: the sources stay portable C++ for the
# compilers MATLAB users build with. Run as
#   cmake -DCXX=compiler -DPLATFORM=windows-x86_64 -DSUFFIX=.mexw64
#         -DSOURCE_DIR=mex -DHOST_DIR=tests/mex/host -DWORK=dir
#         [-DEXTRA=flags] -P compile_modules.cmake
# PLATFORM picks each module's compile-time choice from modules.txt. WORK is
# made afresh and removed at the end.
include(${SOURCE_DIR}/modules.cmake)
mex_read_modules(${SOURCE_DIR}/modules.txt ${PLATFORM})
separate_arguments(flags UNIX_COMMAND "${MEX_CXXFLAGS} -Werror ${EXTRA}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${WORK})
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

run("host" ${CXX} ${flags} -fPIC -I${HOST_DIR} -c ${HOST_DIR}/host.cpp -o ${WORK}/host.o)
foreach(m IN LISTS MEX_MODULE_LIST)
  set(defs "")
  set(setting "${MEX_MODULE_SETTING_${m}}")
  if(setting)
    string(TOUPPER "-D${setting}_${MEX_DEFAULT_${setting}}" defs)
  endif()
  run("${m}" ${CXX} ${flags} -fPIC ${defs} -I${SOURCE_DIR} -I${HOST_DIR}
      -c ${SOURCE_DIR}/${m}.cpp -o ${WORK}/${m}.o)
  run("linking ${m}" ${CXX} -shared -o ${WORK}/${m}${SUFFIX} ${WORK}/${m}.o ${WORK}/host.o)
  message(STATUS "${m}${SUFFIX} (${defs})")
endforeach()
file(REMOVE_RECURSE ${WORK})

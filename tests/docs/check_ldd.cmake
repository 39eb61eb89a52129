# SPDX-License-Identifier: MIT
# Fails when a program links anything but the standard runtime: the C and
# C++ libraries, libm, libgcc_s, the loader and the kernel's vdso (plus the
# sanitizer runtimes in a sanitizer build). A program linked with the C++
# runtime taken in (STATIC_RUNTIME) must not list libstdc++ or libgcc_s.
# Run as:
#   cmake -DPROGRAM=path [-DSANITIZE=ON] [-DSTATIC_RUNTIME=ON] -P check_ldd.cmake
find_program(LDD ldd)
if(NOT LDD)
  message(FATAL_ERROR "ldd is not installed")
endif()
execute_process(COMMAND ${LDD} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM}: status ${rc}\n${out}${err}")
endif()
set(allowed "^(linux-vdso|linux-gate|libc|libm|libstdc\\+\\+|libgcc_s|ld-linux[-a-z0-9_.]*)\\.so")
set(sanitizer "^(libasan|libubsan|libpthread|libdl|librt)\\.so")
string(REPLACE "\n" ";" lines "${out}")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^/[^ ]*/" "" lib "${line}")
  if(STATIC_RUNTIME AND lib MATCHES "^(libstdc\\+\\+|libgcc_s)\\.so")
    message(FATAL_ERROR "${PROGRAM} is to hold the C++ runtime but links it: ${line}")
  elseif(lib MATCHES "${allowed}")
    math(EXPR count "${count} + 1")
  elseif(SANITIZE AND lib MATCHES "${sanitizer}")
  else()
    message(FATAL_ERROR "${PROGRAM} links more than the standard runtime: ${line}")
  endif()
endforeach()
if(count LESS 2)
  message(FATAL_ERROR "ldd ${PROGRAM} listed no runtime libraries:\n${out}")
endif()

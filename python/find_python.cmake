# SPDX-License-Identifier: MIT
# Finds the Python that the midikit package is built for: Python3_EXECUTABLE
# when given, else the first python3 on PATH that imports numpy (a python3
# of a version manager may come first without it). Sets MIDIKIT_PYTHON when
# Python's headers and NumPy's are found.
if(NOT Python3_EXECUTABLE)
  if(WIN32)
    set(_sep ";")
  else()
    set(_sep ":")
  endif()
  string(REPLACE "${_sep}" ";" _path "$ENV{PATH}")
  foreach(_dir IN LISTS _path)
    if(EXISTS "${_dir}/python3" AND NOT IS_DIRECTORY "${_dir}/python3")
      execute_process(COMMAND "${_dir}/python3" -c "import numpy"
                      RESULT_VARIABLE _no_numpy OUTPUT_QUIET ERROR_QUIET)
      if(NOT _no_numpy)
        set(Python3_EXECUTABLE "${_dir}/python3" CACHE FILEPATH "Python of the midikit package")
        break()
      endif()
    endif()
  endforeach()
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy)
set(MIDIKIT_PYTHON OFF)
if(Python3_Development.Module_FOUND AND Python3_NumPy_FOUND)
  set(MIDIKIT_PYTHON ON)
else()
  message(STATUS "Python's or NumPy's headers not found: the midikit Python package is not built")
endif()

# SPDX-License-Identifier: MIT
# Reads modules.txt, for mex/CMakeLists.txt and make_package.cmake.
# mex_read_modules(FILE PLATFORM) sets, in the caller's scope:
#   MEX_MODULE_LIST               the module names, in file order
#   MEX_CXXFLAGS                  the flags of every module build
#   MEX_MODULE_SETTING_<name>     the build setting of a module with a
#                                 compile-time choice (unset for the others)
#   MEX_SETTING_VALUE_<setting>   its value on most platforms
#   MEX_SETTING_PLATFORMS_<setting> the PLATFORM=VALUE exceptions
#   MEX_DEFAULT_<setting>         its value on PLATFORM
macro(mex_read_modules file platform)
  file(STRINGS ${file} _mex_lines REGEX "^[^#]")
  set(MEX_MODULE_LIST "")
  set(MEX_CXXFLAGS "")
  foreach(_mex_line IN LISTS _mex_lines)
    string(REGEX REPLACE "[ \t]+" ";" _mex_words "${_mex_line}")
    list(POP_FRONT _mex_words _mex_first)
    if(_mex_first STREQUAL "flags")
      list(JOIN _mex_words " " MEX_CXXFLAGS)
    elseif(_mex_first)
      list(APPEND MEX_MODULE_LIST ${_mex_first})
      if(_mex_words)
        list(POP_FRONT _mex_words _mex_setting _mex_value)
        if(NOT _mex_value)
          message(FATAL_ERROR "${file}: module ${_mex_first}: setting ${_mex_setting} has no value")
        endif()
        set(MEX_MODULE_SETTING_${_mex_first} ${_mex_setting})
        set(MEX_SETTING_VALUE_${_mex_setting} ${_mex_value})
        set(MEX_SETTING_PLATFORMS_${_mex_setting} ${_mex_words})
        set(MEX_DEFAULT_${_mex_setting} ${_mex_value})
        foreach(_mex_w IN LISTS _mex_words)
          if(NOT _mex_w MATCHES "^[a-z0-9_]+-[a-z0-9_]+=[a-z0-9_]+$")
            message(FATAL_ERROR "${file}: module ${_mex_first}: '${_mex_w}' is not PLATFORM=VALUE")
          endif()
          if(_mex_w MATCHES "^${platform}=(.+)$")
            set(MEX_DEFAULT_${_mex_setting} ${CMAKE_MATCH_1})
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
endmacro()

# SPDX-License-Identifier: MIT
# The i386 build: with -DM32=ON the programs and their C++ tests are compiled
# and linked with -m32 (g++-multilib). The distribution's GoogleTest libraries
# are 64-bit only, so GoogleTest is then built from its sources (the Debian
# package googletest puts them in /usr/src/googletest) and stands in for the
# installed package. The extension modules are not built: Octave is 64-bit
# (WITH_OCTAVE is off with M32).
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, used by the -m32 build")

if(M32)
  # The target architecture is every object's, GoogleTest's too: these flags
  # are the whole build's, unlike the warnings and sanitizers.
  # SSE2 arithmetic keeps doubles at IEEE double precision, as on x86-64;
  # the x87 unit's wider registers would round the kernels' sums differently.
  add_compile_options(-m32 -msse2 -mfpmath=sse)
  # Large-file interfaces, so that inputs past 2 GiB open as on x86-64.
  add_compile_definitions(_FILE_OFFSET_BITS=64)
  add_link_options(-m32)
  if(BUILD_TESTING)
    if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "M32 needs the GoogleTest sources: install googletest or set GTEST_SOURCE_DIR")
    endif()
    # Plain variables: GoogleTest's option() calls take them (policy CMP0077).
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Third-party code: its warnings are not ours to fix.
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
    # GoogleTest's own build names them GTest::gtest and GTest::gtest_main;
    # with those defined, find_package(GTest) takes them instead of importing
    # the 64-bit libraries.
    if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
endif()

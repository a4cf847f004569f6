# The hardening a distribution expects of a released binary, on by default
# and wherever the compiler and linker take it: position-independent
# executables, RELRO with immediate binding (BIND_NOW), the stack protector
# with stack-clash protection, control-flow protection (CET) and glibc's
# fortified calls (_FORTIFY_SOURCE=3 where the compiler sizes objects at run
# time, GCC 12 and clang 16 on, else 2; it needs optimising: not in a
# Debug build, nor in a sanitizer or fuzzing build, whose own checks of the
# same calls it would stand in front of). Flags that the packager's CFLAGS, CXXFLAGS
# or LDFLAGS already give (dpkg-buildflags) are not given twice.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(ZORB_HARDENING "Build with BIND_NOW, RELRO, PIE, the stack protector and _FORTIFY_SOURCE" ON)
if(NOT ZORB_HARDENING)
  return()
endif()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag "-Wl,-z,relro" "-Wl,-z,now")
  string(MAKE_C_IDENTIFIER "ZORB_LINKER${flag}" var)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var} AND NOT " ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} " MATCHES " ${flag} ")
    add_link_options(${flag})
  endif()
endforeach()

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "ZORB_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  string(REGEX REPLACE "=.*" "" stem "${flag}")
  if(${var} AND NOT CMAKE_CXX_FLAGS MATCHES "${stem}")
    add_compile_options(${flag})
  endif()
endforeach()

if(NOT ZORB_SANITIZE AND NOT ZORB_FUZZ)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  if(flags MATCHES "-O[1-3sz]|-Ofast" AND NOT flags MATCHES "-O0( |$)"
     AND NOT flags MATCHES "_FORTIFY_SOURCE")
    set(level 2)
    if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
       OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16))
      set(level 3)
    endif()
    add_compile_definitions(_FORTIFY_SOURCE=${level})
  endif()
endif()

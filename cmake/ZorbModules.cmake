# Where the display-host modules live. The loader finds them relative to
# its own executable (/proc/self/exe), never through the environment:
# installed, from bin/ and from XScreenSaver's hack directory (the same
# executable is installed in both); in the build tree, beside app/ as
# they are beside bin/ once installed.
set(ZORB_XSCREENSAVER_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver"
    CACHE STRING "Where XScreenSaver looks for hacks (relative: under the prefix)")
set(ZORB_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/zorb")

function(zorb_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
zorb_install_path(_zorb_bin "${CMAKE_INSTALL_BINDIR}")
zorb_install_path(_zorb_hack "${ZORB_XSCREENSAVER_HACKDIR}")
zorb_install_path(_zorb_mod "${ZORB_MODULE_DIR}")
file(RELATIVE_PATH ZORB_MODULE_FROM_BIN "${_zorb_bin}" "${_zorb_mod}")
file(RELATIVE_PATH ZORB_MODULE_FROM_HACKDIR "${_zorb_hack}" "${_zorb_mod}")
cmake_path(SET ZORB_MODULE_BUILD_DIR NORMALIZE "${PROJECT_BINARY_DIR}/app/${ZORB_MODULE_FROM_BIN}")

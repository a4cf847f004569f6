# Where the program's loadable modules live. The loader finds them relative
# to its own executable (/proc/self/exe), never through the environment:
# installed, from bin/ (XScreenSaver's hack is a link to it); in the build
# tree, at the same place relative to app/ (and to tests/, one level below
# the build root too) as they are relative to bin/ once installed.
set(ZORB_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/zorb")

function(zorb_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
zorb_install_path(_zorb_bin "${CMAKE_INSTALL_BINDIR}")
zorb_install_path(_zorb_mod "${ZORB_MODULE_DIR}")
file(RELATIVE_PATH ZORB_MODULE_FROM_BIN "${_zorb_bin}" "${_zorb_mod}")
cmake_path(SET ZORB_MODULE_BUILD_DIR NORMALIZE "${PROJECT_BINARY_DIR}/app/${ZORB_MODULE_FROM_BIN}")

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

# zorb_module(TARGET NAME file-name SOURCES ... LINKS ...): one of those
# modules, lib<file-name>.so, built where it is found and installed beside
# the others. Only its entry points are exported; the layers linked into it
# keep their symbols to themselves.
function(zorb_module target)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${M_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ZORB_MODULE_BUILD_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LINKS})
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
  install(TARGETS ${target} LIBRARY DESTINATION ${ZORB_MODULE_DIR})
endfunction()

# zorb_module_code(LAYER...): layers linked into a module as well as into
# the executable are position-independent; without semantic interposition
# the executable's code is as it would be otherwise.
function(zorb_module_code)
  foreach(t ${ARGN})
    set_target_properties(${t} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${t} PRIVATE -fno-semantic-interposition)
  endforeach()
endfunction()

# The key a module and the loader compare before any call (module_key.h,
# ZORB_MODULE_KEY): the version and a hash of the headers whose types pass
# between them, so that a module of another build is refused with a reason
# instead of being called with types it does not know.
file(GLOB ZORB_MODULE_KEY_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/include/zorb/*.h
  ${PROJECT_SOURCE_DIR}/runtime/*_module.h
  ${PROJECT_SOURCE_DIR}/runtime/*/*_module.h)
set(ZORB_MODULE_KEY_DIR ${PROJECT_BINARY_DIR}/module_key)
add_custom_target(zorb_module_key
  COMMAND ${CMAKE_COMMAND} -DOUT=${ZORB_MODULE_KEY_DIR}/module_key.h -DVERSION=${PROJECT_VERSION}
          "-DFILES=${ZORB_MODULE_KEY_HEADERS}" -P ${PROJECT_SOURCE_DIR}/cmake/module_key.cmake
  BYPRODUCTS ${ZORB_MODULE_KEY_DIR}/module_key.h
  COMMENT "The modules' key"
  VERBATIM)

# zorb_uses_module_key(TARGET): TARGET's sources may include "module_key.h".
function(zorb_uses_module_key target)
  add_dependencies(${target} zorb_module_key)
  target_include_directories(${target} PRIVATE ${ZORB_MODULE_KEY_DIR})
endfunction()

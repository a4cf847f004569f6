# One static library a layer. A layer sees its own directory, the public
# face (platform/include) and the exported headers of the layers it links;
# nothing else is on its include path. Quoted includes that climb out of a
# source's own directory ("../user/...") would bypass that, so every layer's
# sources are checked for them as part of the build.
function(zorb_layer name)
  cmake_parse_arguments(L "" "DIR" "SOURCES;EXPORTS;LINKS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PRIVATE ${L_DIR})
  foreach(e ${L_EXPORTS})
    target_include_directories(${name} PUBLIC ${e})
  endforeach()
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  zorb_check_includes(${name} ${L_DIR})
endfunction()

# Fails the build of `target` when one of the sources or headers under `dir`
# includes a file by a path that leaves its directory.
function(zorb_check_includes target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSTAMP=${stamp} -DTARGET=${target} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# zorb_wayland_protocol(<target> <xml-path> <basename>): runs wayland-scanner
# on a protocol's XML and adds the client code to <target>: the header
# <basename>-client-protocol.h and the code <basename>-protocol.c, both in
# the binary directory (which is put on the target's include path).
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
function(zorb_wayland_protocol target xml basename)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(header ${dir}/${basename}-client-protocol.h)
  set(code ${dir}/${basename}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the Wayland client code of ${basename}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${code})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

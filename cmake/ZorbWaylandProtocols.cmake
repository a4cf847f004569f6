# Wayland protocol code, made at build time by wayland-scanner from the
# protocol's XML: zorb_wayland_protocol(<target> <xml-path> <basename>)
# writes <basename>-client-protocol.h and <basename>-protocol.c into the
# current binary directory and adds both to <target> (the header's
# directory on its include path).
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(zorb_wayland_protocol target xml basename)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${basename}-client-protocol.h)
  set(code ${CMAKE_CURRENT_BINARY_DIR}/${basename}-protocol.c)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    DEPENDS ${xml}
    COMMENT "Generating ${basename}-client-protocol.h"
    VERBATIM)
  add_custom_command(
    OUTPUT ${code}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating ${basename}-protocol.c"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${code})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

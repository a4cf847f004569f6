# Run by cmake --install (see CMakeLists.txt): the idle watcher's systemd
# user unit and its XDG autostart entry, both naming bin/zorb by its
# installed path. Neither is active once installed: the unit is enabled
# with systemctl --user enable, the entry by a copy in ~/.config/autostart.
# Expects bindir, unitdir, datadir (relative: under the prefix), unit_template
# and entry_template.
foreach(var bindir unitdir datadir)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()
set(ZORB_BIN "${bindir}/zorb")
foreach(pair "unit_template;${unitdir}/zorb-idle.service"
             "entry_template;${datadir}/zorb/autostart/zorb-idle.desktop")
  list(GET pair 0 template)
  list(GET pair 1 out)
  message(STATUS "Installing: $ENV{DESTDIR}${out}")
  configure_file("${${template}}" "$ENV{DESTDIR}${out}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${out}")
endforeach()

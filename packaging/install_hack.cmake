# Run by cmake --install (see CMakeLists.txt): the XScreenSaver hack as a
# relative link to bin/zorb, share/applications/screensavers/zorb.desktop
# naming the hack by its installed path and share/applications/zorb.desktop
# naming bin/zorb. Expects hackdir, bindir, datadir (relative: under the
# prefix), entry_template and setup_template.
foreach(var hackdir bindir datadir)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()

set(link "$ENV{DESTDIR}${hackdir}/zorb")
file(RELATIVE_PATH target "${hackdir}" "${bindir}/zorb")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${hackdir}")
if(EXISTS "${link}" OR IS_SYMLINK "${link}")
  file(REMOVE "${link}")
endif()
message(STATUS "Installing: ${link} -> ${target}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

set(ZORB_HACK "${hackdir}/zorb")
set(entry "$ENV{DESTDIR}${datadir}/applications/screensavers/zorb.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${entry_template}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

set(ZORB_BIN "${bindir}/zorb")
set(entry "$ENV{DESTDIR}${datadir}/applications/zorb.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${setup_template}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

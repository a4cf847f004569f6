# cmake -DFILES=a;b -DTARGET=name -DSTAMP=file -P check_includes.cmake
# A quoted include may name a file beside the source or one found on the
# target's include path; a path with ".." or an absolute path reaches into
# another layer without declaring it.
set(bad "")
foreach(f ${FILES})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l ${lines})
    if(l MATCHES "\"(/|[^\"]*\\.\\./)")
      string(STRIP "${l}" l)
      string(APPEND bad "\n  ${f}: ${l}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "${TARGET}: includes that reach past the layer's declared dependencies (link the layer and include its exported header instead):${bad}")
endif()
file(WRITE ${STAMP} "ok\n")
